import { ScrollText } from 'lucide-react';
import type { RecentJob } from '../lib/agentClient';
import { JobLogRow } from './JobLogRow';
import { Card } from './ui/Card';

type Props = { jobs: RecentJob[] };

// Never less than the header and two rows: in a short window the page scrolls instead.
export const jobLogSize = 'flex-1 min-h-0 shrink-0 basis-44';

export function JobLogCard({ jobs }: Props) {
  return (
    <Card icon={ScrollText} title="Registro y cola de impresiones" className={jobLogSize}>
      <div className="overflow-auto flex-1 min-h-0">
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
              // The agent gives no job id; the list is shown as it comes.
              jobs.map((job, index) => <JobLogRow key={index} job={job} />)
            )}
          </tbody>
        </table>
      </div>
    </Card>
  );
}
