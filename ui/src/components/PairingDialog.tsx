import { PairingForm } from './PairingForm';
import { Modal } from './ui/Modal';

type Props = { onPaired: () => void; onCancel?: () => void; onClose?: () => void };

export function PairingDialog({ onPaired, onCancel, onClose }: Props) {
  return (
    <Modal title="Emparejar este agente" onClose={onClose}>
      <PairingForm onPaired={onPaired} onCancel={onCancel} />
    </Modal>
  );
}
