import { describe, expect, it } from 'vitest';
import { fitEdit, limitTrimmed, sentCode } from './trimmedLimit';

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

describe('fitEdit', () => {
  it.each([
    ['a key at the start of a full field', 'AB12CD34EF', 'ZAB12CD34EF', 'AB12CD34EF', 0],
    ['a key in the middle of a full field', 'AB12CD34EF', 'AB12ZCD34EF', 'AB12CD34EF', 4],
    ['a key at the end of a full field', 'AB12CD34EF', 'AB12CD34EFZ', 'AB12CD34EF', 10],
    ['a "ß" that is two characters once sent', 'abcdefghi', 'abcdefghiß', 'abcdefghi', 9],
    ['a paste that fits in part', 'AB12', 'AB12XYZ123456', 'AB12XYZ123', 10],
    ['a paste in the middle', 'AB12CD34', 'AB12xyzCD34', 'AB12xyCD34', 6],
    ['a paste over a selection', 'AB12CD34EF', 'AB12WXYZ34EF', 'AB12WX34EF', 6],
    ['never half a character', 'AB12CD34E😀', 'AB12CD34E😁😀', 'AB12CD34E😀', 9],
  ])('%s: only what the edit put in is cut', (_, previous, next, text, caret) => {
    expect(fitEdit(previous, next, 10)).toEqual({ text, caret });
  });

  it.each([
    ['five "ß", ten once sent', 'ßßßß', 'ßßßßß'],
    ['a blank after a full code', 'AB12CD34EF', 'AB12CD34EF '],
    ['a "ß" over a selection of two', 'AB12CD34EF', 'AB12ß34EF'],
  ])('%s: the edit stands', (_, previous, next) => {
    expect(fitEdit(previous, next, 10)).toEqual({ text: next, caret: -1 });
  });

  it('counts the form that is sent', () => {
    expect(sentCode('  aßc ')).toBe('ASSC');
    expect(fitEdit('', 'ß'.repeat(6), 10).text).toBe('ß'.repeat(5));
    expect(fitEdit('', 'ß'.repeat(6), 10, (t) => t.trim()).text).toBe('ß'.repeat(6));
  });
});
