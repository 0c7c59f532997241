import { Printer } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { getPrinters, testPrint, type PrinterInfo } from '../lib/agentClient';
import { errorMessage } from '../lib/errorMessage';
import { limitInFlight, newestAnswers } from '../lib/inFlight';
import { Button } from './ui/Button';
import { Card } from './ui/Card';

const RELOAD_MS = 5_000;

export function PrintersCard() {
  const [printers, setPrinters] = useState<PrinterInfo[]>([]);
  const [selected, setSelected] = useState('');
  const [message, setMessage] = useState<string | undefined>();

  // The periodic load and "Actualizar" may answer out of order.
  const newest = useRef(newestAnswers());

  // A failed load changes nothing; the next tick tries again.
  const load = (byOperator = false) =>
    newest
      .current(getPrinters({ byOperator }), (list) => {
        setPrinters(list);
        // The operator's choice survives reloads; only an empty one is filled in.
        setSelected((current) => (current === '' && list.length > 0 ? list[0].name : current));
      })
      .catch(() => undefined);

  // The periodic load waits for a slow list rather than pile up; "Actualizar" always asks.
  useEffect(() => {
    const tick = limitInFlight(() => load(), 1);
    tick();
    const timer = setInterval(tick, RELOAD_MS);
    return () => clearInterval(timer);
  }, []);

  const printTestPage = async () => {
    if (selected === '') {
      setMessage('No hay ninguna cola seleccionada.');
      return;
    }
    try {
      setMessage((await testPrint(selected)).message ?? undefined);
    } catch (failure) {
      setMessage(errorMessage(failure));
    }
  };

  return (
    <Card icon={Printer} title="Impresoras conectadas">
      <div className="flex gap-2 mb-2">
        <select
          className="border border-border rounded-full px-3 py-1 flex-1 min-w-0"
          value={selected}
          title={selected || undefined}
          onChange={(e) => setSelected(e.target.value)}
        >
          {printers.map((printer, index) => (
            <option key={`${index}:${printer.name}`} value={printer.name} title={printer.name}>
              {printer.name}
            </option>
          ))}
        </select>
        <Button variant="primary" className="shrink-0" onClick={() => load(true)}>
          Actualizar
        </Button>
      </div>
      <Button variant="primary" className="w-fit" onClick={printTestPage}>
        Imprimir página de prueba
      </Button>
      {message ? (
        <p className="text-sm mt-2 wrap-anywhere line-clamp-3" title={message}>
          {message}
        </p>
      ) : null}
    </Card>
  );
}
