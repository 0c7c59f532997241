// Prints each built file's size and its Brotli size at the quality the embedder uses.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const root = new URL('../dist/', import.meta.url).pathname;
const files = readdirSync(root, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile())
  .map((entry) => join(entry.parentPath, entry.name))
  .sort();

let raw = 0;
let stored = 0;
for (const file of files) {
  const bytes = readFileSync(file);
  const size = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_LGWIN]: 24,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }).length;
  raw += bytes.length;
  stored += size;
  console.log(`${relative(root, file).padEnd(36)} ${String(bytes.length).padStart(8)} ${String(size).padStart(8)}`);
}
console.log(`${'total'.padEnd(36)} ${String(raw).padStart(8)} ${String(stored).padStart(8)}`);
