// What goes to the agent for a typed code: trimmed and in capitals, so "ß" is "SS".
export const sentCode = (text: string) => text.trim().toUpperCase();

const characters = (text: string) => [...text].length;
const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

// Fits an edit of a field to a limit on the text as sent: what was already
// there stays, and only what the edit put in is cut, so a key typed into a full
// field is refused instead of pushing another character out. The white space
// around the text stays, since the text is only trimmed when sent.
// Gives the text to keep and where the caret goes, after what was kept of the edit.
export function fitEdit(
  previous: string,
  next: string,
  max: number | undefined,
  sent: (text: string) => string = sentCode,
): { text: string; caret: number } {
  if (max === undefined || characters(sent(next)) <= max) return { text: next, caret: -1 };
  // The edit is what lies between the parts that both texts share at their ends.
  let start = 0;
  while (start < previous.length && start < next.length && previous[start] === next[start]) start++;
  if (start > 0 && isHigh(next.charCodeAt(start - 1))) start--;
  let end = next.length;
  let endBefore = previous.length;
  while (end > start && endBefore > start && previous[endBefore - 1] === next[end - 1]) {
    end--;
    endBefore--;
  }
  if (end < next.length && isLow(next.charCodeAt(end))) end++;
  const head = next.slice(0, start);
  const tail = next.slice(end);
  const inserted = [...next.slice(start, end)];
  let kept = inserted.length;
  while (kept > 0 && characters(sent(head + inserted.slice(0, kept).join('') + tail)) > max) kept--;
  const put = inserted.slice(0, kept).join('');
  return { text: head + put + tail, caret: head.length + put.length };
}

// A text put into an empty field, cut to the limit.
export function limitTrimmed(text: string, max: number | undefined, sent?: (text: string) => string): string {
  return fitEdit('', text, max, sent).text;
}
