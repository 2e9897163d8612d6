import { makeService } from '../../mock/data';
import { pendingView } from './useServiceMutations';

describe('pendingView', () => {
  const service = (state: 'active' | 'inactive' | 'reloading' | 'failed') =>
    makeService('x.service', 'X', 'web', 'web', state, false, '');

  it.each([
    ['inactive', undefined, { running: false, switchOn: false, shownState: 'inactive' }],
    ['reloading', undefined, { running: true, switchOn: true, shownState: 'reloading' }],
    ['active', 'stop', { running: true, switchOn: false, shownState: 'deactivating' }],
    ['inactive', 'start', { running: false, switchOn: true, shownState: 'activating' }],
    ['failed', 'restart', { running: false, switchOn: true, shownState: 'activating' }],
  ] as const)('%s with pending %s', (state, pending, view) => {
    expect(pendingView(service(state), pending)).toEqual(view);
  });
});
