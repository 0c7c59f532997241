export type BadgeVariant = 'neutral' | 'success' | 'warning' | 'danger';

const phaseVariants = new Map<string, BadgeVariant>([
  ['CONNECTED', 'success'],
  ['CONNECTING', 'warning'],
  ['RETRYING', 'warning'],
  ['UNPAIRED', 'danger'],
]);

export function phaseVariant(phase: string | null | undefined): BadgeVariant {
  return phaseVariants.get(phase ?? '') ?? 'neutral';
}

export function jobResultVariant(text: string | null | undefined): BadgeVariant {
  if (!text) return 'neutral';
  const upper = text.toUpperCase();
  if (upper === 'OK') return 'success';
  if (upper.includes('ERROR')) return 'danger';
  return 'neutral';
}
