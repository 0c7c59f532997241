import { cx } from './cx';
import type { IconComponent } from './icon';

type Props = { icon: IconComponent; size?: 'md' | 'lg'; className?: string };

export function IconBubble({ icon: Icon, size = 'md', className = '' }: Props) {
  const large = size === 'lg';
  return (
    <span
      className={cx(
        'inline-flex items-center justify-center shrink-0 rounded-full bg-primary/10 text-primary',
        large ? 'h-12 w-12' : 'h-9 w-9',
        className,
      )}
    >
      <Icon className={large ? 'h-6 w-6' : 'h-5 w-5'} />
    </span>
  );
}
