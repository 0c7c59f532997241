// Cuts a text so that what is left once trimmed has at most `max` characters;
// the white space around it stays, since the text is only trimmed when sent.
export function limitTrimmed(text: string, max: number | undefined): string {
  if (max === undefined) return text;
  const start = text.length - text.trimStart().length;
  const core = text.trim();
  const kept = [...core];
  if (kept.length <= max) return text;
  return text.slice(0, start) + kept.slice(0, max).join('');
}
