import { Component, type ReactNode } from 'react';
import { cardSurface } from './ui/cardSurface';
import { cx } from './ui/cx';

type Props = { resetKey: unknown; className?: string; children: ReactNode };
type State = { failed: boolean };

// Keeps a card that fails to draw from taking the dashboard and its refresh
// timers down with it; the next status draws the card again.
export class CardBoundary extends Component<Props, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  // Only a key that changes after the failure was shown: the props that
  // brought the failure must not start it again at once.
  componentDidUpdate(previous: Props, previousState: State) {
    if (this.state.failed && previousState.failed && previous.resetKey !== this.props.resetKey) {
      this.setState({ failed: false });
    }
  }

  render() {
    return this.state.failed ? (
      <section className={cx(cardSurface, 'p-4 text-sm text-red-700', this.props.className)} role="alert">
        No se pudo mostrar esta tarjeta. Se volverá a intentar.
      </section>
    ) : (
      this.props.children
    );
  }
}
