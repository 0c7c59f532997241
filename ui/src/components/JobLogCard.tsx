import { useVirtualizer } from '@tanstack/react-virtual';
import { ScrollText } from 'lucide-react';
import { useRef } from 'react';
import type { RecentJob } from '../lib/agentClient';
import { JOB_ROW_PX, JobLogRow } from './JobLogRow';
import { Card } from './ui/Card';

type Props = { jobs: RecentJob[] };

// Never less than the header and two rows: in a short window the page scrolls instead.
export const jobLogSize = 'flex-1 min-h-0 shrink-0 basis-44';

// Rows drawn beyond each edge of the view, so that a scroll shows drawn rows at once.
const OVERSCAN = 20;

// The agent may report any number of jobs: only the rows near the view are in
// the document, between two empty rows that stand for the others' height.
export function JobLogCard({ jobs }: Props) {
  const scroller = useRef<HTMLDivElement>(null);
  // Nothing here is memoised by a compiler: the card draws again at each status.
  // eslint-disable-next-line react-hooks/incompatible-library
  const rows = useVirtualizer({
    count: jobs.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => JOB_ROW_PX,
    overscan: OVERSCAN,
  });
  const shown = rows.getVirtualItems();
  const above = shown[0]?.start ?? 0;
  const below = shown.length > 0 ? rows.getTotalSize() - shown[shown.length - 1].end : 0;

  return (
    <Card icon={ScrollText} title="Registro y cola de impresiones" className={jobLogSize}>
      <div ref={scroller} className="overflow-auto flex-1 min-h-0">
        <table className="w-full text-sm table-fixed">
          <thead>
            <tr className="text-left text-muted-foreground">
              <th className="pb-1">Hora</th>
              <th className="pb-1">Rol</th>
              <th className="pb-1">Cola</th>
              <th className="pb-1">Estado</th>
              <th className="pb-1">Error</th>
            </tr>
          </thead>
          <tbody>
            {jobs.length === 0 ? (
              <tr>
                <td colSpan={5} className="text-muted-foreground py-2">
                  Sin trabajos recientes
                </td>
              </tr>
            ) : (
              <>
                {above > 0 ? <tr aria-hidden="true" style={{ height: above }} /> : null}
                {/* The agent gives no job id; the list is shown as it comes. */}
                {shown.map((item) => (
                  <JobLogRow key={item.index} job={jobs[item.index]} />
                ))}
                {below > 0 ? <tr aria-hidden="true" style={{ height: below }} /> : null}
              </>
            )}
          </tbody>
        </table>
      </div>
    </Card>
  );
}
