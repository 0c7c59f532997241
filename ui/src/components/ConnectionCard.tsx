import { KeyRound, Wifi } from 'lucide-react';
import { useState } from 'react';
import type { AgentStatus } from '../lib/agentClient';
import { formatLastSeen } from '../lib/format';
import { PairingDialog } from './PairingDialog';
import { Badge } from './ui/Badge';
import { phaseVariant } from './ui/badgeVariants';
import { Button } from './ui/Button';
import { Card } from './ui/Card';

type Props = { status: AgentStatus | null; onPaired: () => unknown };

export function ConnectionCard({ status, onPaired }: Props) {
  const [dialogRequested, setDialogRequested] = useState(false);
  const unpaired = status !== null && status.phase === 'UNPAIRED';
  const close = () => setDialogRequested(false);
  const paired = () => {
    setDialogRequested(false);
    void onPaired();
  };

  return (
    <Card icon={Wifi} title="Conexión">
      {status === null ? (
        <p className="text-muted-foreground">Cargando…</p>
      ) : (
        <>
          <dl className="grid grid-cols-2 gap-y-2 text-sm items-center">
            <dt className="text-muted-foreground">Estado</dt>
            <dd className="min-w-0">
              <Badge variant={phaseVariant(status.phase)}>{status.detail ?? status.phase}</Badge>
            </dd>
            <dt className="text-muted-foreground">Última vez visto</dt>
            <dd>{formatLastSeen(status.lastSeen)}</dd>
            <dt className="text-muted-foreground">Impresoras</dt>
            <dd>{status.printerCount}</dd>
          </dl>
          {!unpaired && (
            <Button variant="primary" className="mt-3 w-fit" onClick={() => setDialogRequested(true)}>
              <KeyRound className="h-4 w-4" />
              Volver a poner API key o código
            </Button>
          )}
        </>
      )}
      {/* While unpaired the operator cannot dismiss the dialog. */}
      {(unpaired || dialogRequested) && (
        <PairingDialog
          onPaired={paired}
          onClose={unpaired ? undefined : close}
          onCancel={unpaired ? undefined : close}
        />
      )}
    </Card>
  );
}
