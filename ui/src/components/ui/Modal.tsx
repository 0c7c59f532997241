import { X } from 'lucide-react';
import type { ReactNode } from 'react';

type Props = { title: string; onClose?: () => void; children?: ReactNode };

// Without onClose only the owner can take the dialog away.
export function Modal({ title, onClose, children }: Props) {
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/40 p-4"
      onClick={onClose && (() => onClose())}
    >
      <div className="w-full max-w-sm rounded-3xl bg-background shadow-md p-6" onClick={(e) => e.stopPropagation()}>
        <div className="flex items-center justify-between mb-4">
          <h3 className="font-semibold text-lg">{title}</h3>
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
