import type { ProcessInfo } from '../../api/types';

/**
 * The row a navigation key moves to from row `index` of `count`, with `page` rows in view; none for
 * any other key. Moves stop at the first and the last row.
 */
export function rowForKey(key: string, index: number, count: number, page: number): number | undefined {
  const to = (row: number) => Math.min(Math.max(row, 0), count - 1);
  switch (key) {
    case 'ArrowDown':
      return to(index + 1);
    case 'ArrowUp':
      return to(index - 1);
    case 'PageDown':
      return to(index + page);
    case 'PageUp':
      return to(index - page);
    case 'Home':
      return 0;
    case 'End':
      return to(count - 1);
    default:
      return undefined;
  }
}

/**
 * The place of the row that keeps the list's tab stop: the active process's row; when that process
 * has left the rows, the row that now stands where it last stood (the last row when the list got
 * shorter than that). None without an active process or rows.
 */
export function keptRow(rows: readonly ProcessInfo[], activePid: number | undefined, lastIndex: number): number | undefined {
  if (activePid === undefined || rows.length === 0) return undefined;
  const index = rows.findIndex((p) => p.pid === activePid);
  return index >= 0 ? index : Math.min(lastIndex, rows.length - 1);
}
