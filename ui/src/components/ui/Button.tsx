import type { ButtonHTMLAttributes } from 'react';
import { cx } from './cx';

const variants = {
  primary: 'bg-primary text-primary-foreground hover:opacity-90',
  outline: 'border border-border hover:bg-muted',
};

type Props = ButtonHTMLAttributes<HTMLButtonElement> & { variant?: keyof typeof variants };

export function Button({ variant = 'outline', className = '', ...rest }: Props) {
  return (
    <button
      className={cx(
        'inline-flex items-center justify-center gap-2 rounded-full px-4 py-1.5 text-sm font-medium cursor-pointer disabled:cursor-not-allowed disabled:opacity-50 transition-colors',
        variants[variant],
        className,
      )}
      {...rest}
    />
  );
}
