import { useEffect, useState } from 'react';
import { restartAgent } from '../lib/shell';
import { waitForAgent, type WaitResult } from '../lib/waitForAgent';
import { Button } from './ui/Button';
import { DashboardLayout } from './DashboardLayout';

type Phase = 'starting' | WaitResult;

export default function Dashboard() {
  const [phase, setPhase] = useState<Phase>('starting');
  const [attempt, setAttempt] = useState(0);

  // A finished wait keeps its subscription until the next attempt; it ignores it.
  useEffect(() => waitForAgent(setPhase), [attempt]);

  const retry = async () => {
    setPhase('starting');
    await restartAgent();
    setAttempt((n) => n + 1);
  };

  switch (phase) {
    case 'ready':
      return <DashboardLayout />;
    case 'timeout':
    case 'crashed':
      return (
        <main className="p-4 flex flex-col gap-3">
          <p className="text-red-700">El agente no pudo iniciar.</p>
          <Button variant="primary" className="w-fit" onClick={retry}>
            Reintentar
          </Button>
        </main>
      );
    case 'slow':
      return (
        <main className="p-4 text-muted-foreground">
          Iniciando Orvel Agent… está tardando más de lo normal, la primera vez puede tomar hasta un minuto.
        </main>
      );
    default:
      return <main className="p-4 text-muted-foreground">Iniciando Orvel Agent…</main>;
  }
}
