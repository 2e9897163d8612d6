// @vitest-environment jsdom
import { act, renderHook, waitFor } from '@testing-library/react';
import { onlineManager, QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { createQueryClient } from '../../api/queryClient';
import type { Stack } from '../../api/types';
import { initI18n } from '../../i18n';
import { makeService } from '../../mock/data';
import { useRunStack } from '../stacks/useRunStack';
import { pendingView, useServiceAction, useServiceEnable } from './useServiceMutations';

const bridge = vi.hoisted(() => ({ invokeCommand: vi.fn(), listenEvent: vi.fn() }));
vi.mock('../../bridge', () => ({ ...bridge, insideShell: false }));
vi.mock('sonner', () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

const i18n = initI18n();

let client: QueryClient;
const wrapper = ({ children }: { children: ReactNode }) => (
  <QueryClientProvider client={client}>{children}</QueryClientProvider>
);

beforeEach(async () => {
  client = createQueryClient();
  bridge.invokeCommand.mockReset();
  bridge.listenEvent.mockReset();
  bridge.listenEvent.mockResolvedValue(() => {});
  await i18n.changeLanguage('es');
});

afterEach(() => {
  onlineManager.setOnline(true);
});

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

const redis = makeService('redis-server.service', 'Redis', 'database', 'redis', 'active', true, 'cache');
const nginx = makeService('nginx.service', 'Nginx', 'web', 'nginx', 'active', true, 'web server');
const lemp: Stack = { id: 'lemp', name: 'LEMP', color: '#6366f1', units: [nginx.name, redis.name], startOnLaunch: false };

/** Starts each kind of action on redis-server, the way the page does. */
const actions = {
  'a card or its menu': () => {
    const { result } = renderHook(() => useServiceAction(() => {}), { wrapper });
    act(() => result.current.mutate({ service: redis, action: 'restart' }));
  },
  'the boot switch': () => {
    const { result } = renderHook(() => useServiceEnable(), { wrapper });
    act(() => result.current.mutate({ service: redis, enabled: false }));
  },
  'a stack run holding it': () => {
    const { result } = renderHook(() => useRunStack(), { wrapper });
    act(() => result.current.mutate({ stack: lemp, action: 'start' }));
  },
};

describe('while the desktop says it is offline', () => {
  it.each([
    ['a card or its menu', 'service_action', { name: redis.name, action: 'restart' }],
    ['the boot switch', 'set_service_enabled', { name: redis.name, enabled: false }],
    ['a stack run holding it', 'run_stack', { id: 'lemp', action: 'start' }],
  ] as const)('an action from %s is sent to the back end at once', async (from, command, args) => {
    bridge.invokeCommand.mockReturnValue(new Promise(() => {}));
    renderHook(() => null, { wrapper });
    act(() => void window.dispatchEvent(new Event('offline')));
    expect(onlineManager.isOnline()).toBe(false);
    actions[from]();
    await waitFor(() => expect(bridge.invokeCommand).toHaveBeenCalledWith(command, args));
  });
});
