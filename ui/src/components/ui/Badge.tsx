import type { ReactNode } from 'react';
import type { BadgeVariant } from './badgeVariants';

const variants: Record<BadgeVariant, string> = {
  success: 'bg-emerald-100 text-emerald-800',
  warning: 'bg-amber-100 text-amber-800',
  danger: 'bg-red-100 text-red-800',
  neutral: 'bg-muted text-muted-foreground',
};

type Props = { variant?: BadgeVariant; children?: ReactNode };

// A long text wraps at the badge's width and stops after three lines; the
// whole text stays in the title.
export function Badge({ variant = 'neutral', children }: Props) {
  return (
    <span
      className={`inline-flex items-center max-w-full px-2.5 py-0.5 rounded-2xl text-xs font-medium leading-snug break-words wrap-anywhere ${variants[variant]}`}
      title={typeof children === 'string' && children !== '' ? children : undefined}
    >
      <span className="min-w-0 line-clamp-3">{children}</span>
    </span>
  );
}
