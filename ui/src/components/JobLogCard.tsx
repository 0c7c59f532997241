import { ScrollText } from 'lucide-react';
import type { RecentJob } from '../lib/agentClient';
import { jobResultVariant } from '../lib/badgeVariants';
import { formatJobTime, orDash } from '../lib/format';
import { Badge } from './ui/Badge';
import { Card } from './ui/Card';

type Props = { jobs: RecentJob[] };

export function JobLogCard({ jobs }: Props) {
  return (
    <Card icon={ScrollText} title="Registro y cola de impresiones" className="flex-1 min-h-0">
      <div className="overflow-auto flex-1 min-h-0">
        <table className="w-full text-sm">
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
              jobs.map((job, index) => (
                // The agent gives no job id; the list is shown as it comes.
                <tr key={index} className="border-t border-border">
                  <td className="py-1">{formatJobTime(job.at)}</td>
                  <td className="py-1">{orDash(job.role)}</td>
                  <td className="py-1">{orDash(job.queue)}</td>
                  <td className="py-1">
                    {job.result ? <Badge variant={jobResultVariant(job.result)}>{job.result}</Badge> : '—'}
                  </td>
                  <td className="py-1">{orDash(job.error)}</td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
    </Card>
  );
}
