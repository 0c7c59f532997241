import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatJobTime, formatLastSeen, orDash } from './format';

const NOW = Date.parse('2025-03-10T12:00:00Z');
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const s = 1_000;
const min = 60 * s;
const h = 60 * min;

describe('formatLastSeen', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ['absent', undefined, 'nunca'],
    ['null', null, 'nunca'],
    ['empty', '', 'nunca'],
    ['in the future', ago(-5 * min), 'hace un momento'],
    ['0 s', ago(0), 'hace un momento'],
    ['59 s', ago(59 * s), 'hace un momento'],
    ['60 s', ago(60 * s), 'hace 1 min'],
    ['59 min 59 s', ago(59 * min + 59 * s), 'hace 59 min'],
    ['60 min', ago(60 * min), 'hace 1 h'],
    ['47 h 59 min', ago(47 * h + 59 * min), 'hace 47 h'],
    ['48 h', ago(48 * h), 'hace 2 d'],
    ['71 h 59 min', ago(71 * h + 59 * min), 'hace 2 d'],
    ['72 h', ago(72 * h), 'hace 3 d'],
  ])('%s gives %s', (_, value, text) => {
    expect(formatLastSeen(value)).toBe(text);
  });
});

describe('formatJobTime', () => {
  it.each([
    ['absent', undefined, '—'],
    ['null', null, '—'],
    ['empty', '', '—'],
  ])('%s gives a dash', (_, value, text) => {
    expect(formatJobTime(value)).toBe(text);
  });

  it.each([
    // local times: the station's time zone decides the hour
    [new Date(2025, 2, 10, 7, 5, 9), '07:05:09'],
    [new Date(2025, 2, 10, 0, 5, 9), '00:05:09'],
    [new Date(2025, 2, 10, 23, 59, 59), '23:59:59'],
    [new Date(2019, 0, 2, 13, 0, 0), '13:00:00'],
  ])('%s shows only the 24-hour time %s', (date, text) => {
    expect(formatJobTime(date.toISOString())).toBe(text);
  });
});

describe('orDash', () => {
  it.each([
    [undefined, '—'],
    [null, '—'],
    ['', '—'],
    ['   ', '—'],
    ['\t\n', '—'],
    ['caja', 'caja'],
    ['  caja 1 ', '  caja 1 '],
  ])('%j gives %j', (text, shown) => {
    expect(orDash(text)).toBe(shown);
  });
});
