import { makeService } from '../mock/data';
import { statusTone } from '../components/ui/Status';
import { pageForShortcut } from './nav';
import { runningBadgeCount } from './Sidebar';

describe('pageForShortcut', () => {
  const key = (k: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey', boolean>> = {}) => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    ...mods,
  });
  it.each([
    [key('1', { ctrlKey: true }), 'services'],
    [key('2', { ctrlKey: true }), 'stacks'],
    [key('3', { metaKey: true }), 'processes'],
    [key('4', { ctrlKey: true }), 'settings'],
    [key('2', { ctrlKey: true, altKey: true }), undefined],
    [key('5', { ctrlKey: true }), undefined],
    [key('1'), undefined],
    [key('k', { ctrlKey: true }), undefined],
  ])('%j → %s', (event, page) => {
    expect(pageForShortcut(event)).toBe(page);
  });
});

describe('runningBadgeCount', () => {
  it('counts active services outside system and network', () => {
    const list = [
      makeService('a.service', 'a', 'web', 'web', 'active', true, ''),
      makeService('b.service', 'b', 'database', 'database', 'reloading', true, ''),
      makeService('c.service', 'c', 'network', 'network', 'active', true, ''),
      makeService('d.service', 'd', 'system', 'service', 'active', true, ''),
      makeService('e.service', 'e', 'runtime', 'php', 'active', true, ''),
    ];
    expect(runningBadgeCount(list)).toBe(2);
    expect(runningBadgeCount(undefined)).toBe(0);
  });
});

describe('statusTone', () => {
  it.each([
    ['active', 'success'],
    ['failed', 'danger'],
    ['reloading', 'warning'],
    ['activating', 'warning'],
    ['deactivating', 'warning'],
    ['refreshing', 'warning'],
    ['maintenance', 'warning'],
    ['inactive', 'muted'],
    ['unknown', 'muted'],
    ['something-else', 'muted'],
  ])('%s → %s', (state, tone) => {
    expect(statusTone(state)).toBe(tone);
  });
});
