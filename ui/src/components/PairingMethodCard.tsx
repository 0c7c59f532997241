import { ChevronDown } from 'lucide-react';
import { fitEdit } from '../lib/trimmedLimit';
import type { PairingMethod } from './pairingMethods';
import { Button } from './ui/Button';
import { cx } from './ui/cx';
import { IconBubble } from './ui/IconBubble';

type Props = {
  method: PairingMethod;
  open: boolean;
  onToggle: () => void;
  value: string;
  onChange: (value: string) => void;
  busy: boolean;
  onCancel?: () => void;
  onSubmit: () => void;
};

export function PairingMethodCard({ method, open, onToggle, value, onChange, busy, onCancel, onSubmit }: Props) {
  return (
    <div className="rounded-2xl border border-border overflow-hidden">
      <button type="button" className="w-full flex items-start gap-3 p-4 text-left cursor-pointer" onClick={onToggle}>
        <IconBubble icon={method.icon} />
        <span className="flex-1 min-w-0">
          <span className="block font-medium">{method.title}</span>
          <span className="block text-sm text-muted-foreground">{method.description}</span>
        </span>
        <ChevronDown
          className={cx('h-4 w-4 text-muted-foreground shrink-0 mt-1 transition-transform', open && 'rotate-180')}
        />
      </button>
      {open && (
        <div className="p-4 pt-0 flex flex-col gap-2">
          <input
            className={method.inputClassName}
            placeholder={method.placeholder}
            value={value}
            onChange={(e) => {
              const input = e.target;
              const fitted = fitEdit(value, input.value, method.maxLength, method.sent);
              // What was refused goes at once, and the caret stays where the key was typed.
              if (fitted.text !== input.value) {
                input.value = fitted.text;
                input.setSelectionRange(fitted.caret, fitted.caret);
              }
              onChange(fitted.text);
            }}
          />
          <div className="flex items-center justify-end gap-2 mt-1">
            {onCancel && (
              <Button variant="outline" onClick={onCancel}>
                Cancelar
              </Button>
            )}
            <Button variant="primary" disabled={busy} onClick={onSubmit}>
              {method.submitLabel}
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}
