import type { ProcessInfo } from '../../api/types';
import { fuzzyFilter } from '../../lib/fuzzy';

export type SortKey = 'name' | 'pid' | 'user' | 'cpu' | 'memoryBytes';
export type SortDirection = 'asc' | 'desc';
export interface SortState {
  key: SortKey;
  direction: SortDirection;
}

export const initialSort: SortState = { key: 'cpu', direction: 'desc' };
export const processRowHeight = 48;
export const processOverscan = 12;

const textKeys = new Set<SortKey>(['name', 'user']);

export function nextSort(current: SortState, key: SortKey): SortState {
  if (current.key === key) return { key, direction: current.direction === 'desc' ? 'asc' : 'desc' };
  return { key, direction: textKeys.has(key) ? 'asc' : 'desc' };
}

const collator = new Intl.Collator();

type Compare = (a: ProcessInfo, b: ProcessInfo) => number;

// One plain function per column: a sort calls it tens of thousands of times on every poll.
const ascending: Record<SortKey, Compare> = {
  name: (a, b) => collator.compare(a.name, b.name),
  pid: (a, b) => a.pid - b.pid,
  user: (a, b) => collator.compare(a.user, b.user),
  cpu: (a, b) => (a.cpu ?? 0) - (b.cpu ?? 0),
  memoryBytes: (a, b) => a.memoryBytes - b.memoryBytes,
};

/** Only-mine, then either the search ranking or the column sort. */
export function visibleProcesses(
  processes: readonly ProcessInfo[],
  options: { onlyMine: boolean; currentUser: string; search: string; sort: SortState },
): ProcessInfo[] {
  const mine = options.onlyMine && options.currentUser !== '';
  const base = mine ? processes.filter((p) => p.user === options.currentUser) : processes;
  if (options.search.trim() !== '') {
    return fuzzyFilter(base, options.search, (p) => [p.name, String(p.pid), p.user, p.command]);
  }
  const compare = ascending[options.sort.key];
  // Stable sort: equal rows keep the snapshot's order in either direction.
  return base.slice().sort(options.sort.direction === 'desc' ? (a, b) => compare(b, a) : compare);
}

function sameProcess(a: ProcessInfo, b: ProcessInfo): boolean {
  return (
    a.pid === b.pid &&
    a.cpu === b.cpu &&
    a.memoryBytes === b.memoryBytes &&
    a.name === b.name &&
    a.command === b.command &&
    a.user === b.user &&
    a.parentPid === b.parentPid &&
    a.status === b.status
  );
}

/**
 * The next snapshot with every unchanged process replaced by the previous object,
 * so memoised rows skip the render when their process did not move.
 */
export function reuseUnchanged(previous: readonly ProcessInfo[], next: ProcessInfo[]): ProcessInfo[] {
  if (previous.length === 0) return next;
  const byPid = new Map<number, ProcessInfo>();
  for (const p of previous) byPid.set(p.pid, p);
  return next.map((p) => {
    const old = byPid.get(p.pid);
    return old !== undefined && sameProcess(old, p) ? old : p;
  });
}

export function cpuBarTone(cpu: number): 'danger' | 'warning' | 'accent' {
  if (cpu > 50) return 'danger';
  if (cpu > 15) return 'warning';
  return 'accent';
}
