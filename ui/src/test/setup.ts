import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// findBy* and waitFor give up after 1 s by default: too little on a loaded machine.
configure({ asyncUtilTimeout: 15_000 });

afterEach(() => cleanup());
