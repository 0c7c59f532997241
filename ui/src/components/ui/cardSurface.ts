export const cardSurface = 'rounded-3xl border border-border shadow-md bg-background';
