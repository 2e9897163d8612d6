import type { ServiceCategory, ServiceInfo } from '../../api/types';
import { fuzzyFilter } from '../../lib/fuzzy';

export const devCategories: readonly ServiceCategory[] = ['web', 'database', 'runtime', 'containers', 'messaging', 'tools'];
export const categoryOrder: readonly ServiceCategory[] = [...devCategories, 'network', 'system'];

export const actionToastKeys = {
  start: 'services.started',
  stop: 'services.stopped',
  restart: 'services.restarted',
} as const;

export type ServiceView = 'dev' | 'all';
export type StatusFilter = 'all' | 'active' | 'stopped' | 'failed';

export function matchesStatusFilter(service: Pick<ServiceInfo, 'activeState'>, filter: string): boolean {
  switch (filter) {
    case 'active':
      return service.activeState === 'active';
    case 'stopped':
      return service.activeState === 'inactive';
    case 'failed':
      return service.activeState === 'failed';
    default:
      return true;
  }
}

export interface StatusCounts {
  all: number;
  active: number;
  stopped: number;
  failed: number;
}

export function applyView(services: readonly ServiceInfo[], view: ServiceView, favorites: ReadonlySet<string>): ServiceInfo[] {
  if (view === 'all') return services.slice();
  return services.filter((s) => favorites.has(s.name) || (s.category !== 'network' && s.category !== 'system'));
}

export function countStatuses(services: readonly ServiceInfo[]): StatusCounts {
  const counts = { all: services.length, active: 0, stopped: 0, failed: 0 };
  for (const s of services) {
    if (s.activeState === 'active') counts.active++;
    else if (s.activeState === 'inactive') counts.stopped++;
    else if (s.activeState === 'failed') counts.failed++;
  }
  return counts;
}

export function searchServices(services: readonly ServiceInfo[], query: string): ServiceInfo[] {
  return fuzzyFilter(services, query, (s) => [s.displayName, s.name, s.description]);
}

export type GroupKey = 'favorites' | ServiceCategory;

export interface ServiceGroup {
  key: GroupKey;
  services: ServiceInfo[];
}

/** Favourites first, then one group per category; a favourite appears only once. */
export function groupServices(services: readonly ServiceInfo[], favorites: ReadonlySet<string>): ServiceGroup[] {
  const groups: ServiceGroup[] = [{ key: 'favorites', services: services.filter((s) => favorites.has(s.name)) }];
  for (const category of categoryOrder) {
    groups.push({ key: category, services: services.filter((s) => !favorites.has(s.name) && s.category === category) });
  }
  return groups.filter((g) => g.services.length > 0);
}

const dismissedKey = 'suggestion-dismissed';

export function isSuggestionDismissed(): boolean {
  try {
    return localStorage.getItem(dismissedKey) === '1';
  } catch {
    return false;
  }
}

export function rememberSuggestionDismissed(): void {
  try {
    localStorage.setItem(dismissedKey, '1');
  } catch {
    // The banner stays hidden for this page's life anyway.
  }
}
