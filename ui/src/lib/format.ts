const DASH = '—';

function parse(value: string): number {
  return new Date(value).getTime();
}

export function formatLastSeen(value: string | null | undefined): string {
  if (!value) return 'nunca';
  const time = parse(value);
  if (Number.isNaN(time)) return DASH;
  const minutes = Math.floor((Date.now() - time) / 60_000);
  if (minutes < 1) return 'hace un momento';
  if (minutes < 60) return `hace ${minutes} min`;
  const hours = Math.floor(minutes / 60);
  if (hours < 48) return `hace ${hours} h`;
  return `hace ${Math.floor(hours / 24)} d`;
}

// One formatter for every row: building one per call costs more than the
// formatting. hourCycle rather than hour12: false, which some engines read as
// h24 and show the first hour after midnight as "24:05:09".
let jobTime: Intl.DateTimeFormat | undefined;
const jobTimeFormat = () =>
  (jobTime ??= new Intl.DateTimeFormat('es-NI', {
    hour: 'numeric',
    minute: 'numeric',
    second: 'numeric',
    hourCycle: 'h23',
  }));

export function formatJobTime(value: string | null | undefined): string {
  if (!value) return DASH;
  const time = parse(value);
  if (Number.isNaN(time)) return DASH;
  return jobTimeFormat().format(time);
}

export function orDash(text: string | null | undefined): string {
  return text && text.trim() !== '' ? text : DASH;
}
