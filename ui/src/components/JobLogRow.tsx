import { memo } from 'react';
import type { RecentJob } from '../lib/agentClient';
import { formatJobTime, orDash } from '../lib/format';
import { Badge } from './ui/Badge';
import { jobResultVariant } from './ui/badgeVariants';

const FIELDS = ['at', 'role', 'queue', 'result', 'error'] as const;

// Every refresh brings new objects: a row is drawn again only when a field changed.
const sameJob = (a: { job: RecentJob }, b: { job: RecentJob }) => FIELDS.every((f) => a.job[f] === b.job[f]);

// One line per cell: a long name is cut short, its full text in the tooltip.
function TextCell({ text }: { text: string }) {
  return (
    <td className="py-1 truncate" title={text === '—' ? undefined : text}>
      {text}
    </td>
  );
}

export const JobLogRow = memo(function JobLogRow({ job }: { job: RecentJob }) {
  return (
    <tr className="border-t border-border">
      <TextCell text={formatJobTime(job.at)} />
      <TextCell text={orDash(job.role)} />
      <TextCell text={orDash(job.queue)} />
      <td className="py-1">
        {job.result ? <Badge variant={jobResultVariant(job.result)}>{job.result}</Badge> : '—'}
      </td>
      <TextCell text={orDash(job.error)} />
    </tr>
  );
}, sameJob);
