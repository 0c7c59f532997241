import { useEffect, useRef, useState } from 'react';
import { pairWithApiKey, pairWithCode } from '../lib/agentClient';
import { errorMessage } from '../lib/errorMessage';
import { sleep } from '../lib/sleep';
import { waitForConnected } from '../lib/waitForConnected';
import { PairingMethodCard } from './PairingMethodCard';
import { pairingMethods, type PairingMode } from './pairingMethods';
import { PairingProgress, type PairingStage } from './PairingProgress';

type Target = 'cloud' | 'local';
type Props = { onPaired: () => void; onCancel?: () => void };

const PROGRESS_START = 8;
const PROGRESS_STEP = 3;
const PROGRESS_CAP = 90;
const PROGRESS_TICK_MS = 250;
const CONNECTED_PAUSE_MS = 1_400;

const methodOf = (mode: PairingMode) => pairingMethods.find((m) => m.mode === mode)!;

export function PairingForm({ onPaired, onCancel }: Props) {
  const [openMode, setOpenMode] = useState<PairingMode | null>(null);
  const [texts, setTexts] = useState<Record<PairingMode, string>>({ code: '', key: '' });
  const [target, setTarget] = useState<Target>('cloud');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [stage, setStage] = useState<PairingStage | null>(null);
  const [progress, setProgress] = useState(0);
  const errorLine = useRef<HTMLParagraphElement>(null);

  // A refusal below the fold of a small window would look like no answer at all.
  useEffect(() => {
    if (error) errorLine.current?.scrollIntoView?.({ block: 'nearest' });
  }, [error]);

  // Mode, text and target are taken once: later edits don't touch a running submission.
  const submit = async (mode: PairingMode) => {
    const pairTarget = target;
    const text = methodOf(mode).sent(texts[mode]);
    const pair = mode === 'code' ? () => pairWithCode(text, pairTarget) : () => pairWithApiKey(text, pairTarget);

    setBusy(true);
    setError(null);
    setProgress(PROGRESS_START);
    setStage(pairTarget === 'local' ? 'searching' : 'connecting');
    const timer = setInterval(() => setProgress((p) => Math.min(p + PROGRESS_STEP, PROGRESS_CAP)), PROGRESS_TICK_MS);
    try {
      await pair();
      setStage('connecting');
      await waitForConnected();
      setProgress(100);
      setStage('connected');
      await sleep(CONNECTED_PAUSE_MS);
      onPaired();
    } catch (failure) {
      setStage(null);
      setError(errorMessage(failure));
    } finally {
      clearInterval(timer);
      setBusy(false);
    }
  };

  return (
    <div className="flex flex-col gap-3">
      <label className="flex flex-col gap-1">
        <span className="font-medium">Servidor</span>
        <select
          className="border border-border rounded-xl px-3 py-1.5 w-full bg-background"
          aria-label="Servidor"
          value={target}
          onChange={(e) => setTarget(e.target.value as Target)}
        >
          <option value="cloud">Nube (Orvel Cloud)</option>
          <option value="local">Local (Orvel Hub en esta red)</option>
        </select>
        {target === 'local' && (
          <span className="text-sm text-muted-foreground">
            Busca automáticamente el Orvel Hub en tu red. Debe estar encendido y en la misma red que esta PC.
          </span>
        )}
      </label>
      {pairingMethods.map((method) => (
        <PairingMethodCard
          key={method.mode}
          method={method}
          open={openMode === method.mode}
          onToggle={() => setOpenMode((open) => (open === method.mode ? null : method.mode))}
          value={texts[method.mode]}
          onChange={(value) => setTexts((t) => ({ ...t, [method.mode]: value }))}
          busy={busy}
          onCancel={onCancel}
          onSubmit={() => submit(method.mode)}
        />
      ))}
      {stage && <PairingProgress stage={stage} progress={progress} />}
      {error ? (
        <p ref={errorLine} className="text-red-700 text-sm wrap-anywhere line-clamp-4" role="alert" title={error}>
          {error}
        </p>
      ) : null}
    </div>
  );
}
