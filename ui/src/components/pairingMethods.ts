import { Hash, KeyRound } from 'lucide-react';
import { sentCode } from '../lib/trimmedLimit';

export type PairingMode = 'code' | 'key';

export const pairingMethods = [
  {
    mode: 'code',
    icon: Hash,
    title: 'Código de emparejamiento',
    description:
      'Código de 10 caracteres generado desde Configuración → Impresión en el panel de administración. Válido por ~15 minutos.',
    placeholder: 'Código de 10 caracteres',
    maxLength: 10,
    // The limit counts this form, so what is sent is what was counted.
    sent: sentCode,
    inputClassName: 'border border-border rounded-xl px-3 py-1.5 w-full uppercase',
    submitLabel: 'Emparejar',
  },
  {
    mode: 'key',
    icon: KeyRound,
    title: 'API key',
    description: 'Usa una API key existente si ya tienes un agente configurado con una clave manual.',
    placeholder: 'API key',
    maxLength: undefined,
    sent: (text: string) => text.trim(),
    inputClassName: 'border border-border rounded-xl px-3 py-1.5 w-full',
    submitLabel: 'Guardar',
  },
] as const;

export type PairingMethod = (typeof pairingMethods)[number];
