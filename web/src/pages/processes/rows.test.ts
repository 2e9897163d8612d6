import type { ProcessInfo } from '../../api/types';
import { makeProcess } from '../../mock/data';
import { cpuBarTone, initialSort, nextSort, reuseUnchanged, visibleProcesses, type SortState } from './rows';

const proc = (pid: number, name: string, user: string, cpu: number | null, memoryBytes = 0): ProcessInfo =>
  makeProcess(pid, name, { user, cpu, memoryBytes });

const table = [
  proc(10, 'bash', 'marta', 1),
  proc(20, 'Xwayland', 'marta', 30),
  proc(30, 'sshd', 'root', null),
  proc(40, 'firefox', 'marta', 60),
  proc(4321, 'kworker/0:1', '', 5),
];
const pids = (rows: ProcessInfo[]) => rows.map((p) => p.pid);
const show = (sort: SortState, extra: Partial<{ onlyMine: boolean; currentUser: string; search: string }> = {}) =>
  pids(visibleProcesses(table, { onlyMine: false, currentUser: 'marta', search: '', sort, ...extra }));

describe('visibleProcesses', () => {
  it('starts by CPU, highest first, a null CPU counting as 0', () => {
    expect(show(initialSort)).toEqual([40, 20, 4321, 10, 30]);
  });

  it('sorts names with the locale comparison in both directions', () => {
    expect(show({ key: 'name', direction: 'asc' })).toEqual([10, 40, 4321, 30, 20]);
    expect(show({ key: 'name', direction: 'desc' })).toEqual([20, 30, 4321, 40, 10]);
  });

  it('keeps snapshot order among equal keys', () => {
    expect(show({ key: 'user', direction: 'asc' })).toEqual([4321, 10, 20, 40, 30]);
    expect(show({ key: 'user', direction: 'desc' })).toEqual([30, 10, 20, 40, 4321]);
  });

  it('only-mine keeps the current user; an empty current user hides nothing', () => {
    expect(show(initialSort, { onlyMine: true })).toEqual([40, 20, 10]);
    expect(show(initialSort, { onlyMine: true, currentUser: '' })).toHaveLength(5);
  });

  it('finds a process by its id and ranks by match, ignoring the sort', () => {
    expect(show(initialSort, { search: '4321' })).toEqual([4321]);
    expect(show({ key: 'pid', direction: 'asc' }, { search: 'fire' })).toEqual([40]);
  });
});

describe('nextSort', () => {
  it.each([
    [initialSort, 'cpu', { key: 'cpu', direction: 'asc' }],
    [initialSort, 'name', { key: 'name', direction: 'asc' }],
    [{ key: 'name', direction: 'asc' }, 'name', { key: 'name', direction: 'desc' }],
    [{ key: 'name', direction: 'asc' }, 'memoryBytes', { key: 'memoryBytes', direction: 'desc' }],
    [{ key: 'cpu', direction: 'asc' }, 'pid', { key: 'pid', direction: 'desc' }],
    [initialSort, 'user', { key: 'user', direction: 'asc' }],
  ] as const)('%j + %s → %j', (current, key, next) => {
    expect(nextSort(current, key)).toEqual(next);
  });
});

describe('cpuBarTone', () => {
  it.each([
    [60, 'danger'],
    [50, 'warning'],
    [20, 'warning'],
    [15, 'accent'],
    [0, 'accent'],
  ])('%s%% → %s', (cpu, tone) => {
    expect(cpuBarTone(cpu)).toBe(tone);
  });
});

describe('reuseUnchanged', () => {
  it('keeps the previous object of every unchanged process and takes the new one of a changed process', () => {
    const before = [proc(10, 'bash', 'marta', 1), proc(20, 'Xwayland', 'marta', 30, 100), proc(30, 'sshd', 'root', null)];
    const after = [proc(30, 'sshd', 'root', null), proc(10, 'bash', 'marta', 2), proc(20, 'Xwayland', 'marta', 30, 200), proc(50, 'vim', 'marta', 0)];
    const result = reuseUnchanged(before, after);
    expect(result.map((p) => p.pid)).toEqual([30, 10, 20, 50]);
    expect(result[0]).toBe(before[2]);
    expect(result[1]).toBe(after[1]);
    expect(result[1].cpu).toBe(2);
    expect(result[2]).toBe(after[2]);
    expect(result[2].memoryBytes).toBe(200);
    expect(result[3]).toBe(after[3]);
  });

  it('treats a reused pid with another command as a different process', () => {
    const before = [proc(10, 'bash', 'marta', 0)];
    const after = [{ ...proc(10, 'bash', 'marta', 0), command: '/usr/bin/bash -l' }];
    const result = reuseUnchanged(before, after);
    expect(result[0]).toBe(after[0]);
    expect(result[0].command).toBe('/usr/bin/bash -l');
  });

  it('returns the new snapshot as is on the first poll', () => {
    const after = [proc(10, 'bash', 'marta', 0)];
    expect(reuseUnchanged([], after)).toBe(after);
  });
});
