// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import type { ServiceInfo } from '../../api/types';
import { makeService } from '../../mock/data';
import { enteringMs, useEnteringUnits } from './useEnteringUnits';

const list = (...names: string[]): ServiceInfo[] => names.map((n) => makeService(n, n, 'web', 'web', 'active', false, ''));

describe('useEnteringUnits', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['a page opened with the list at hand', list('a', 'b'), [list('a', 'b')], []],
    ['the list arriving after the placeholders', undefined, [list('a', 'b')], ['a', 'b']],
    ['a unit joining the list', list('a', 'b'), [list('a', 'new', 'b')], ['new']],
    ['a refetch with the same units', list('a', 'b'), [list('b', 'a')], []],
    ['units leaving the list', list('a', 'b'), [list('a')], []],
    ['two changes in a row', list('a'), [list('a', 'b'), list('a', 'b', 'c')], ['c']],
  ])('%s', (_case, initial, updates, expected) => {
    const { result, rerender } = renderHook(({ services }) => useEnteringUnits(services), {
      initialProps: { services: initial as ServiceInfo[] | undefined },
    });
    for (const services of updates) rerender({ services });
    expect([...result.current]).toEqual(expected);
  });

  it('forgets the new units once their entry is over, so later rows mount still', () => {
    const { result, rerender } = renderHook(({ services }) => useEnteringUnits(services), {
      initialProps: { services: list('a') as ServiceInfo[] | undefined },
    });
    rerender({ services: list('a', 'b') });
    act(() => vi.advanceTimersByTime(enteringMs - 1));
    expect([...result.current]).toEqual(['b']);
    act(() => vi.advanceTimersByTime(1));
    expect([...result.current]).toEqual([]);
  });
});
