import type { ProcessInfo } from '../../api/types';
import { keptRow, rowForKey } from './rowFocus';

describe('rowForKey', () => {
  it.each<[string, number, number | undefined]>([
    ['ArrowDown', 4, 5],
    ['ArrowUp', 4, 3],
    ['ArrowDown', 9, 9],
    ['ArrowUp', 0, 0],
    ['PageDown', 4, 7],
    ['PageDown', 8, 9],
    ['PageUp', 2, 0],
    ['Home', 4, 0],
    ['End', 4, 9],
    ['ArrowLeft', 4, undefined],
    ['Enter', 4, undefined],
  ])('%s from row %i of 10, 3 to a page: %s', (key, from, expected) => {
    expect(rowForKey(key, from, 10, 3)).toBe(expected);
  });
});

describe('keptRow', () => {
  const rows = [7, 3, 9, 1].map((pid) => ({ pid }) as ProcessInfo);
  it.each<[string, number | undefined, number, number | undefined]>([
    ['the active process where it is now', 9, 0, 2],
    ['the row now standing where a process that left stood', 42, 1, 1],
    ['the last row when the list got shorter than that', 42, 6, 3],
    ['none before any row was active', undefined, 0, undefined],
  ])('%s', (_case, activePid, lastIndex, expected) => {
    expect(keptRow(rows, activePid, lastIndex)).toBe(expected);
  });

  it('none without rows', () => {
    expect(keptRow([], 9, 0)).toBeUndefined();
  });
});
