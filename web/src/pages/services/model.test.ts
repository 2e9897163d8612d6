import type { ServiceInfo } from '../../api/types';
import { makeService, sampleServices } from '../../mock/data';
import { applyView, countStatuses, groupServices, matchesStatusFilter, searchServices } from './model';

describe('matchesStatusFilter', () => {
  it.each([
    ['active', 'active', true],
    ['active', 'reloading', false],
    ['stopped', 'inactive', true],
    ['stopped', 'activating', false],
    ['failed', 'failed', true],
    ['failed', 'inactive', false],
    ['all', 'activating', true],
    ['whatever', 'deactivating', true],
  ] as const)('filter %s, state %s → %s', (filter, activeState, shown) => {
    expect(matchesStatusFilter({ activeState }, filter)).toBe(shown);
  });
});

describe('views and groups', () => {
  const services = sampleServices();
  const names = (list: readonly ServiceInfo[]) => list.map((s) => s.name);

  it('dev view drops network and system services except favourites', () => {
    const favorites = new Set(['ssh.service']);
    const view = applyView(services, 'dev', favorites);
    expect(names(view)).toContain('ssh.service');
    expect(names(view)).not.toContain('bluetooth.service');
    expect(names(view)).not.toContain('cron.service');
    expect(applyView(services, 'all', favorites)).toHaveLength(14);
  });

  it('puts favourites first and only there, then categories in order', () => {
    const favorites = new Set(['ssh.service', 'docker.service']);
    const groups = groupServices(applyView(services, 'dev', favorites), favorites);
    expect(groups.map((g) => g.key)).toEqual(['favorites', 'web', 'database', 'runtime']);
    expect(names(groups[0].services)).toEqual(['docker.service', 'ssh.service']);
    expect(groups.flatMap((g) => names(g.services)).filter((n) => n === 'docker.service')).toHaveLength(1);
  });

  it('counts the view before the status filter', () => {
    expect(countStatuses(applyView(services, 'dev', new Set()))).toEqual({ all: 8, active: 3, stopped: 4, failed: 1 });
  });

  it('ranks search hits best first over name, unit and description', () => {
    const list = [
      makeService('a.service', 'Alpha', 'web', 'web', 'active', true, 'serves redis requests'),
      makeService('redis-server.service', 'Redis', 'database', 'redis', 'active', true, ''),
    ];
    expect(names(searchServices(list, 'redis'))).toEqual(['redis-server.service', 'a.service']);
    expect(names(searchServices(list, ''))).toEqual(['a.service', 'redis-server.service']);
  });
});
