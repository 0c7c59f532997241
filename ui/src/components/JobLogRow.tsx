import { memo } from 'react';
import type { RecentJob } from '../lib/agentClient';
import { formatJobTime, orDash } from '../lib/format';
import { Badge } from './ui/Badge';
import { jobResultVariant } from './ui/badgeVariants';

const FIELDS = ['at', 'role', 'queue', 'result', 'error'] as const;

// One line of text-sm with the cells' padding and the row's top border: every
// row has this height, whatever its texts, so the job log can place the rows
// it does not draw.
export const JOB_ROW_PX = 29;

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
    <tr className="border-t border-border" style={{ height: JOB_ROW_PX }}>
      <TextCell text={formatJobTime(job.at)} />
      <TextCell text={orDash(job.role)} />
      <TextCell text={orDash(job.queue)} />
      <td className="py-1 overflow-hidden">
        {job.result ? (
          <Badge variant={jobResultVariant(job.result)}>
            {/* The badge keeps to one line in a job row; a long result is cut short. */}
            <span className="block truncate" title={job.result}>
              {job.result}
            </span>
          </Badge>
        ) : (
          '—'
        )}
      </td>
      <TextCell text={orDash(job.error)} />
    </tr>
  );
}, sameJob);
