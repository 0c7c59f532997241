import { spawn, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';

export type Started = { port: number; process: ChildProcess; stop: () => Promise<void> };

// Starts a program that announces its port with a "PORT=<n>" line on stdout.
export function startWithPort(path: string, env: Record<string, string> = {}, args: string[] = []): Promise<Started> {
  const child = spawn(path, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'inherit'] });
  const stop = () =>
    new Promise<void>((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) return resolve();
      child.once('exit', () => resolve());
      child.kill('SIGKILL');
    });

  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      void stop();
      reject(new Error(`${path}: no PORT= line within 15 s`));
    }, 15_000);
    child.once('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${path} ended with ${code} before announcing its port`));
    });
    createInterface({ input: child.stdout! }).on('line', (line) => {
      const match = /^PORT=(\d+)\s*$/.exec(line);
      if (!match) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      resolve({ port: Number(match[1]), process: child, stop });
    });
  });
}
