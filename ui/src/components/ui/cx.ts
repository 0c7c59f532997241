// Joins class strings with single spaces, leaving out empty and false parts.
export function cx(...parts: Array<string | false | null | undefined>): string {
  return parts.filter(Boolean).join(' ');
}
