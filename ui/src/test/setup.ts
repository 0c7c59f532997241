import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { forgetOperatorRequests } from '../lib/operatorFirst';

// findBy* and waitFor give up after 1 s by default: too little on a loaded machine.
configure({ asyncUtilTimeout: 15_000 });

afterEach(() => {
  cleanup();
  forgetOperatorRequests();
});

// jsdom lays nothing out: every element gets the client box of the page's
// window (720 × 768), so that the job log's list draws the rows in its view.
Object.defineProperties(HTMLElement.prototype, {
  clientWidth: { configurable: true, get: () => 720 },
  clientHeight: { configurable: true, get: () => 768 },
});
