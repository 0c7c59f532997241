import { getDiagnostics, getLogsDir } from '../lib/agentClient';
import { openFolder } from '../lib/shell';
import { Button } from './ui/Button';

// Both actions end silently on any failure.
async function openLogsFolder() {
  try {
    await openFolder(await getLogsDir());
  } catch {
    // not shown
  }
}

async function copyDiagnostics() {
  try {
    await navigator.clipboard.writeText(await getDiagnostics());
  } catch {
    // not shown
  }
}

export function FooterActions() {
  return (
    <div className="flex gap-2 shrink-0">
      <Button variant="primary" onClick={openLogsFolder}>
        Abrir carpeta de logs
      </Button>
      <Button variant="primary" onClick={copyDiagnostics}>
        Copiar diagnóstico
      </Button>
    </div>
  );
}
