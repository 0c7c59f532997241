import type { ReactNode } from 'react';
import { cx } from './cx';
import { cardSurface } from './cardSurface';
import type { IconComponent } from './icon';
import { IconBubble } from './IconBubble';

type Props = { icon: IconComponent; title: string; children?: ReactNode; className?: string };

export function Card({ icon, title, children, className = '' }: Props) {
  return (
    <section className={cx(cardSurface, 'p-4 flex flex-col min-w-0', className)}>
      <div className="flex items-center gap-3 mb-3 shrink-0">
        <IconBubble icon={icon} />
        <h2 className="font-semibold text-lg">{title}</h2>
      </div>
      {children}
    </section>
  );
}
