import { Router, RotateCw } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { getStatus, statusStillDigesting, type AgentStatus } from '../lib/agentClient';
import { limitInFlight, newestAnswers } from '../lib/inFlight';
import { operatorWaiting } from '../lib/operatorFirst';
import { restartAgent } from '../lib/shell';
import { CardBoundary } from './CardBoundary';
import { ConnectionCard } from './ConnectionCard';
import { FooterActions } from './FooterActions';
import { JobLogCard, jobLogSize } from './JobLogCard';
import { PrintersCard } from './PrintersCard';
import { Button } from './ui/Button';
import { cardSurface } from './ui/cardSurface';
import { cx } from './ui/cx';
import { IconBubble } from './ui/IconBubble';

const REFRESH_MS = 1_500;
// Two slow status answers may overlap; a third would start to crowd out the
// operator's own requests, so that tick is skipped.
const REFRESHES_IN_FLIGHT = 2;

export function DashboardLayout() {
  const [status, setStatus] = useState<AgentStatus | null>(null);

  // Two refreshes may be on their way at once, and the one after a pairing besides.
  const newest = useRef(newestAnswers());

  // A failed refresh keeps the last status; the agent may come back.
  const refresh = () => newest.current(getStatus(), setStatus).catch(() => undefined);

  useEffect(() => {
    const bounded = limitInFlight(refresh, REFRESHES_IN_FLIGHT);
    const tick = () => {
      if (!statusStillDigesting() && !operatorWaiting()) bounded();
    };
    tick();
    const timer = setInterval(tick, REFRESH_MS);
    return () => clearInterval(timer);
  }, []);

  const restart = () => {
    restartAgent().catch(() => undefined);
  };

  return (
    <main className="h-full p-4 flex flex-col gap-4 max-w-4xl mx-auto min-h-0 overflow-y-auto">
      <header className={cx(cardSurface, 'p-4 flex items-center justify-between gap-3 flex-wrap shrink-0')}>
        <div className="flex items-center gap-3 min-w-0">
          <IconBubble icon={Router} size="lg" />
          <div className="min-w-0">
            <h1 className="text-xl font-bold leading-tight">Orvel Agent</h1>
            <p className="text-sm text-muted-foreground">
              Agente local de impresión y puente de hardware para estación POS
            </p>
          </div>
        </div>
        <Button variant="outline" className="shrink-0" onClick={restart}>
          <RotateCw className="h-4 w-4" />
          Reiniciar servicios
        </Button>
      </header>
      <div className="grid grid-cols-1 sm:grid-cols-2 gap-4 shrink-0">
        <CardBoundary resetKey={status}>
          <ConnectionCard status={status} onPaired={refresh} />
        </CardBoundary>
        <CardBoundary resetKey={status}>
          <PrintersCard />
        </CardBoundary>
      </div>
      <CardBoundary resetKey={status} className={jobLogSize}>
        <JobLogCard jobs={status?.recentJobs ?? []} />
      </CardBoundary>
      <FooterActions />
    </main>
  );
}
