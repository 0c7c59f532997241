// What the operator sees of a failure: its message when it is an error object.
export function errorMessage(failure: unknown): string {
  return failure instanceof Error ? failure.message : 'Error desconocido';
}
