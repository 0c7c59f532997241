// Tells the stand-in agent what to answer per route, through the file that
// DEV_AGENT_ANSWERS names (read anew at every request).
import { mkdtempSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startAgent, type Agent } from './harness';

export type SetAnswer = { status?: number; json?: unknown; text?: string };
export type Route =
  'GET /api/status' | 'GET /api/printers' | 'POST /api/test-print' | 'GET /api/paths' | 'POST /api/pair';

export type SteeredAgent = Agent & {
  answer: (route: Route, answer: SetAnswer) => void;
  forget: (route: Route) => void;
  count: (route: Route) => number;
};

export async function startSteeredAgent(env: Record<string, string> = {}): Promise<SteeredAgent> {
  const dir = mkdtempSync(join(tmpdir(), 'orvel-answers-'));
  const file = join(dir, 'answers.json');
  const answers: Partial<Record<Route, SetAnswer>> = {};
  // Written whole and renamed, so that the agent never reads half a file.
  const write = () => {
    writeFileSync(file + '.new', JSON.stringify(answers));
    renameSync(file + '.new', file);
  };
  write();
  const agent = await startAgent({ DEV_AGENT_ANSWERS: file, ...env });
  return {
    ...agent,
    answer: (route, answer) => {
      answers[route] = answer;
      write();
    },
    forget: (route) => {
      delete answers[route];
      write();
    },
    count: (route) => agent.requestLog().filter((line) => line.startsWith(route + ' ')).length,
    stop: async () => {
      await agent.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
