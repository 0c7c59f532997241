import { describe, expect, it } from 'vitest';
import { jobResultVariant, phaseVariant } from './badgeVariants';

describe('jobResultVariant', () => {
  it.each([
    [undefined, 'neutral'],
    [null, 'neutral'],
    ['', 'neutral'],
    ['OK', 'success'],
    ['ok', 'success'],
    ['OK ', 'neutral'],
    [' ', 'neutral'],
    ['ERROR', 'danger'],
    ['printer error: paper', 'danger'],
    ['TimeoutError', 'danger'],
    ['PENDING', 'neutral'],
  ])('%j gives %s', (text, variant) => {
    expect(jobResultVariant(text)).toBe(variant);
  });
});

describe('phaseVariant', () => {
  it.each([
    ['CONNECTED', 'success'],
    ['CONNECTING', 'warning'],
    ['RETRYING', 'warning'],
    ['UNPAIRED', 'danger'],
    ['connected', 'neutral'],
    ['STARTING', 'neutral'],
    ['toString', 'neutral'],
    [undefined, 'neutral'],
  ])('%j gives %s', (phase, variant) => {
    expect(phaseVariant(phase)).toBe(variant);
  });
});
