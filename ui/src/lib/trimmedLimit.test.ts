import { describe, expect, it } from 'vitest';
import { limitTrimmed } from './trimmedLimit';

describe('limitTrimmed', () => {
  it.each([
    ['a pasted code with blanks around it', '  AB12CD34EF \t', '  AB12CD34EF \t'],
    ['a code one character too long', 'AB12CD34EFG', 'AB12CD34EF'],
    ['a long code with blanks around it', ' AB12CD34EFGH ', ' AB12CD34EF'],
    ['blanks inside count', 'AB12 CD34EF', 'AB12 CD34E'],
    ['characters, not UTF-16 units', 'ÑAB12CD34😀X', 'ÑAB12CD34😀'],
    ['white space only', '     ', '     '],
  ])('%s', (_, text, limited) => {
    expect(limitTrimmed(text, 10)).toBe(limited);
  });

  it('leaves a text without a limit as it is', () => {
    expect(limitTrimmed(' x'.repeat(50), undefined)).toBe(' x'.repeat(50));
  });
});
