import { X } from 'lucide-react';
import { useEffect, useEffectEvent, useId, useRef, type ReactNode } from 'react';

type Props = { title: string; onClose?: () => void; children?: ReactNode };

// Without onClose only the owner can take the dialog away: no button, no
// click beside the panel, no Escape.
export function Modal({ title, onClose, children }: Props) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  // Escape closes through the latest onClose, without a new listener each render.
  const onEscape = useEffectEvent(() => onClose?.());

  // Focus goes into the dialog while it is shown and back where it was after.
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    panel.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onEscape();
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      if (before?.isConnected) before.focus();
    };
  }, []);

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/40 p-4 overflow-y-auto"
      onClick={onClose && (() => onClose())}
    >
      <div
        ref={panel}
        className="w-full max-w-sm rounded-3xl bg-background shadow-md p-6 max-h-full overflow-y-auto outline-none"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="flex items-center justify-between mb-4">
          <h3 id={titleId} className="font-semibold text-lg">
            {title}
          </h3>
          {onClose && (
            <button className="text-muted-foreground cursor-pointer" aria-label="Cerrar" onClick={() => onClose()}>
              <X className="h-5 w-5" />
            </button>
          )}
        </div>
        {children}
      </div>
    </div>
  );
}
