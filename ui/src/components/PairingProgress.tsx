import { cx } from './ui/cx';

export type PairingStage = 'searching' | 'connecting' | 'connected';

const stageLabels: Record<PairingStage, string> = {
  searching: 'Buscando el servidor en la red…',
  connecting: 'Conectando…',
  connected: 'Conectado',
};

type Props = { stage: PairingStage; progress: number };

export function PairingProgress({ stage, progress }: Props) {
  // Once connected the bar is full, whatever the progress number says.
  const connected = stage === 'connected';
  return (
    <div className="flex flex-col gap-2" role="status" aria-live="polite">
      <div
        className="relative h-8 rounded-full bg-muted overflow-hidden"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={connected ? 100 : Math.round(progress)}
      >
        <div
          className={cx('h-full transition-all duration-300', connected ? 'bg-emerald-300' : 'bg-amber-200')}
          style={{ width: `${connected ? 100 : progress}%` }}
        />
        <span className="absolute inset-0 flex items-center justify-center text-xs font-medium text-zinc-900">
          {stageLabels[stage]}
        </span>
      </div>
      {connected && <p className="text-sm font-medium text-emerald-700">Conectado correctamente</p>}
    </div>
  );
}
