import * as v from 'valibot';

// The agent's answers as the page reads them. Fields the page does not read
// are let through unchecked; a field it reads must have the type it expects.
const optionalText = v.nullish(v.string());

export const RecentJobShape = v.object({
  at: optionalText,
  role: optionalText,
  queue: optionalText,
  result: optionalText,
  error: optionalText,
});

export const AgentStatusShape = v.object({
  phase: v.string(),
  detail: optionalText,
  lastSeen: optionalText,
  printerCount: v.nullish(v.number()),
  recentJobs: v.nullish(v.array(RecentJobShape)),
});

export const PrinterListShape = v.array(v.object({ name: v.string() }));

export const TestPrintShape = v.object({ message: optionalText });

export const PathsShape = v.object({ logsDir: v.string() });

// A body of the wrong shape fails like an unreadable one: the caller keeps
// what it showed, or shows this message.
export function checkShape<T extends v.GenericSchema>(shape: T, body: unknown): v.InferOutput<T> {
  const result = v.safeParse(shape, body);
  if (result.success) return result.output;
  const field = v.getDotPath(result.issues[0]);
  throw new Error('Respuesta inesperada del agente' + (field ? ` en «${field}»` : ''));
}
