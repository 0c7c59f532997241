import { X } from 'lucide-react';
import { useEffect, useEffectEvent, useId, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

type Props = { title: string; onClose?: () => void; children?: ReactNode };

const FOCUSABLE = 'button, input, select, textarea, a[href], [tabindex]';

// What Tab may reach inside the panel, in document order.
function tabStops(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => el.tabIndex >= 0 && !(el as HTMLButtonElement).disabled && !el.closest('[hidden], [inert]'),
  );
}

// Tab and Shift+Tab go round the panel's controls in document order and never
// leave it. Every step is taken here, so the order is the same in every engine,
// whichever kinds of control it would let Tab reach.
function moveFocus(e: KeyboardEvent, box: HTMLElement | null) {
  if (!box) return;
  e.preventDefault();
  const stops = tabStops(box);
  if (stops.length === 0) return box.focus();
  const at = stops.indexOf(document.activeElement as HTMLElement);
  const step = e.shiftKey ? -1 : 1;
  // From the panel itself, or from anywhere else, Tab goes to the first control and Shift+Tab to the last.
  const next = at === -1 ? (e.shiftKey ? stops.length - 1 : 0) : (at + step + stops.length) % stops.length;
  stops[next].focus();
}

// Without onClose only the owner can take the dialog away: no button, no
// click beside the panel, no Escape.
export function Modal({ title, onClose, children }: Props) {
  const titleId = useId();
  const overlay = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  // Escape closes through the latest onClose, without a new listener each render.
  const onEscape = useEffectEvent(() => onClose?.());

  // While the dialog is shown the rest of the page is inert: nothing behind it
  // takes the focus, a click or a key. Focus goes into the dialog, and back
  // where it was once the page is live again.
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const behind = [...document.body.children].filter((el) => el !== overlay.current && !el.hasAttribute('inert'));
    for (const el of behind) el.setAttribute('inert', '');
    panel.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onEscape();
      // Ctrl+Tab and the like belong to the window, not to the dialog.
      else if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey) moveFocus(e, panel.current);
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      for (const el of behind) el.removeAttribute('inert');
      if (before?.isConnected) before.focus();
    };
  }, []);

  const dialog = (
    <div
      ref={overlay}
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
  // A child of the body, so that everything else can be made inert as a whole
  // while the owner keeps it in its own tree.
  return createPortal(dialog, document.body);
}
