// @vitest-environment jsdom
import { act, renderHook, waitFor } from '@testing-library/react';
import { focusManager, onlineManager, QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { toast } from '../components/ui/toast';
import { useStackFinishedToasts } from '../app/useStackFinishedToasts';
import { initI18n } from '../i18n';
import { refreshServices, useConfig, useServices, useUpdateConfig } from './hooks';
import { createQueryClient, queryKeys } from './queryClient';
import type { AppConfig } from './types';

const bridge = vi.hoisted(() => ({
  invokeCommand: vi.fn(),
  listenEvent: vi.fn(),
}));
vi.mock('../bridge', () => ({ ...bridge, insideShell: false }));
vi.mock('../components/ui/toast', () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

const i18n = initI18n();

const config: AppConfig = {
  favorites: ['nginx.service'],
  stacks: [],
  settings: { theme: 'system', language: 'es', closeToTray: false },
};

let client: QueryClient;
const wrapper = ({ children }: { children: ReactNode }) => (
  <QueryClientProvider client={client}>{children}</QueryClientProvider>
);

beforeEach(async () => {
  client = createQueryClient();
  vi.mocked(toast.error).mockClear();
  vi.mocked(toast.success).mockClear();
  bridge.invokeCommand.mockReset();
  bridge.listenEvent.mockReset();
  await i18n.changeLanguage('es');
});

afterEach(() => {
  onlineManager.setOnline(true);
  focusManager.setFocused(undefined);
});

describe('useUpdateConfig', () => {
  it('shows the change at once and rolls it back with a toast when the save fails', async () => {
    let rejectSave!: (error: unknown) => void;
    bridge.invokeCommand.mockImplementation((cmd: string) => {
      if (cmd === 'get_config') return Promise.resolve(config);
      return new Promise((_resolve, reject) => (rejectSave = reject));
    });
    const { result } = renderHook(() => ({ config: useConfig(), update: useUpdateConfig() }), { wrapper });
    await waitFor(() => expect(result.current.config.data).toEqual(config));

    act(() => result.current.update((c) => ({ ...c, favorites: [...c.favorites, 'redis-server.service'] })));
    await waitFor(() => expect(result.current.config.data?.favorites).toEqual(['nginx.service', 'redis-server.service']));
    expect(bridge.invokeCommand).toHaveBeenLastCalledWith('save_config', {
      config: { ...config, favorites: ['nginx.service', 'redis-server.service'] },
    });

    await act(async () => rejectSave({ kind: 'invalidUnit', message: 'Nombre de unidad no válido: «x»' }));
    await waitFor(() => expect(result.current.config.data).toEqual(config));
    expect(toast.error).toHaveBeenCalledWith('Nombre de unidad no válido: «x»');
  });

  it('keeps the new value and does not refetch after a good save', async () => {
    bridge.invokeCommand.mockImplementation((cmd: string) => Promise.resolve(cmd === 'get_config' ? config : null));
    const { result } = renderHook(() => ({ config: useConfig(), update: useUpdateConfig() }), { wrapper });
    await waitFor(() => expect(result.current.config.data).toBeDefined());
    act(() => result.current.update((c) => ({ ...c, favorites: [] })));
    await waitFor(() => expect(bridge.invokeCommand).toHaveBeenCalledWith('save_config', expect.anything()));
    await waitFor(() => expect(client.isMutating()).toBe(0));
    expect(result.current.config.data?.favorites).toEqual([]);
    expect(bridge.invokeCommand.mock.calls.filter(([cmd]) => cmd === 'get_config')).toHaveLength(1);
    expect(toast.error).not.toHaveBeenCalled();
  });

  describe('with two saves in flight', () => {
    const first = { ...config, favorites: [...config.favorites, 'redis-server.service'] };
    const second = { ...first, settings: { ...first.settings, theme: 'dark' } };

    it.each([
      ['the first fails, then the second succeeds', [[1, 'fails'], [2, 'succeeds']], second],
      ['the second succeeds, then the first fails', [[2, 'succeeds'], [1, 'fails']], second],
      ['the first succeeds, then the second fails', [[1, 'succeeds'], [2, 'fails']], first],
      ['the second fails, then the first succeeds', [[2, 'fails'], [1, 'succeeds']], first],
      ['both fail, the first answered first', [[1, 'fails'], [2, 'fails']], config],
      ['both fail, the second answered first', [[2, 'fails'], [1, 'fails']], config],
    ] as const)('%s: the page ends on what the file holds', async (_, answers, onDisk) => {
      const saves: { resolve: (v: null) => void; reject: (e: unknown) => void }[] = [];
      bridge.invokeCommand.mockImplementation((cmd: string) =>
        cmd === 'get_config'
          ? Promise.resolve(config)
          : new Promise((resolve, reject) => saves.push({ resolve, reject })),
      );
      const { result } = renderHook(() => ({ config: useConfig(), update: useUpdateConfig() }), { wrapper });
      await waitFor(() => expect(result.current.config.data).toEqual(config));
      act(() => result.current.update(() => first));
      await waitFor(() => expect(saves).toHaveLength(1));
      act(() => result.current.update((c) => ({ ...c, settings: { ...c.settings, theme: 'dark' } })));
      await waitFor(() => expect(saves).toHaveLength(2));
      expect(result.current.config.data).toEqual(second);

      for (const [save, outcome] of answers) {
        await act(async () => {
          if (outcome === 'succeeds') saves[save - 1].resolve(null);
          else saves[save - 1].reject({ kind: 'io', message: `fallo ${save}` });
        });
      }
      await waitFor(() => expect(client.isMutating()).toBe(0));
      expect(result.current.config.data).toEqual(onDisk);
      const failed = answers.filter(([, outcome]) => outcome === 'fails').map(([save]) => [`fallo ${save}`]);
      expect(vi.mocked(toast.error).mock.calls).toEqual(failed);
    });
  });

  it('does nothing while the configuration has not loaded', () => {
    bridge.invokeCommand.mockReturnValue(new Promise(() => {}));
    const { result } = renderHook(() => useUpdateConfig(), { wrapper });
    act(() => result.current((c) => ({ ...c, favorites: ['x.service'] })));
    expect(bridge.invokeCommand).not.toHaveBeenCalled();
    expect(client.getQueryData(queryKeys.config)).toBeUndefined();
  });
});

describe('useServices', () => {
  /** A bridge whose events reach every subscriber and whose listings stay open until answered. */
  function fakeBackEnd() {
    const handlers: (() => void)[] = [];
    const pending: { resolve: (list: unknown[]) => void; reject: (error: unknown) => void }[] = [];
    let mostAtOnce = 0;
    bridge.listenEvent.mockImplementation((_event: string, handler: () => void) => {
      handlers.push(handler);
      return Promise.resolve(() => {});
    });
    bridge.invokeCommand.mockImplementation((cmd: string) => {
      if (cmd !== 'list_services') return Promise.resolve(null);
      return new Promise((resolve, reject) => {
        pending.push({ resolve, reject });
        mostAtOnce = Math.max(mostAtOnce, pending.length);
      });
    });
    return {
      emit: () => act(() => handlers.forEach((h) => h())),
      answer: (list: unknown[] = []) => act(async () => pending.splice(0).forEach(({ resolve }) => resolve(list))),
      fail: () => act(async () => pending.splice(0).forEach(({ reject }) => reject({ kind: 'dbus', message: 'sin bus' }))),
      listings: () => bridge.invokeCommand.mock.calls.filter(([cmd]) => cmd === 'list_services').length,
      mostAtOnce: () => mostAtOnce,
      subscribers: () => handlers.length,
    };
  }

  it('refetches the list when "services-changed" arrives', async () => {
    const backEnd = fakeBackEnd();
    const { result } = renderHook(() => useServices(), { wrapper });
    await backEnd.answer();
    await waitFor(() => expect(result.current.isSuccess).toBe(true));
    expect(bridge.listenEvent).toHaveBeenCalledWith('services-changed', expect.any(Function));
    backEnd.emit();
    await waitFor(() => expect(backEnd.listings()).toBe(2));
  });

  it('follows a listing that was running when an event came with one more, so the page ends on the new state', async () => {
    const backEnd = fakeBackEnd();
    const unit = (activeState: string) => ({ name: 'nginx.service', activeState });
    const { result } = renderHook(() => useServices(), { wrapper });
    await waitFor(() => expect(backEnd.subscribers()).toBe(1));
    // systemd answered the first listing's calls, then the unit became active.
    backEnd.emit();
    await backEnd.answer([unit('activating')]);
    await waitFor(() => expect(backEnd.listings()).toBe(2));
    await backEnd.answer([unit('active')]);
    await waitFor(() => expect(result.current.data).toEqual([unit('active')]));
    expect(backEnd.listings()).toBe(2);
  });

  it('runs one listing at a time: one per event with two subscribers, one more after a burst during a listing', async () => {
    // App and the current page each hold a subscription.
    const backEnd = fakeBackEnd();
    renderHook(() => [useServices(), useServices()], { wrapper });
    await waitFor(() => expect(backEnd.subscribers()).toBe(2));
    await backEnd.answer();
    expect(backEnd.listings()).toBe(1);

    backEnd.emit();
    await waitFor(() => expect(backEnd.listings()).toBe(2));
    await backEnd.answer();
    await waitFor(() => expect(client.isFetching()).toBe(0));
    expect(backEnd.listings()).toBe(2);

    // While a listing runs: three events and an action settling.
    backEnd.emit();
    await waitFor(() => expect(backEnd.listings()).toBe(3));
    backEnd.emit();
    backEnd.emit();
    let settled = false;
    void refreshServices(client).then(() => (settled = true));
    await backEnd.answer();
    await waitFor(() => expect(backEnd.listings()).toBe(4));
    expect(settled).toBe(false);
    await backEnd.answer();
    await waitFor(() => expect(settled).toBe(true));
    expect(backEnd.listings()).toBe(4);
    expect(backEnd.mostAtOnce()).toBe(1);
  });

  it('lists the services on an event while the desktop says it is offline', async () => {
    const backEnd = fakeBackEnd();
    const listed = () => client.getQueryData(queryKeys.services);
    renderHook(() => useServices(), { wrapper });
    await backEnd.answer();
    await waitFor(() => expect(listed()).toEqual([]));
    act(() => void window.dispatchEvent(new Event('offline')));
    expect(onlineManager.isOnline()).toBe(false);
    backEnd.emit();
    await waitFor(() => expect(backEnd.listings()).toBe(2));
    await backEnd.answer([{ name: 'nginx.service' }]);
    await waitFor(() => expect(listed()).toEqual([{ name: 'nginx.service' }]));
  });

  it('settles a refresh at once while the listing waits to retry in a hidden window; that retry lists afresh', async () => {
    client.setQueryDefaults(queryKeys.services, { retryDelay: 0 });
    const backEnd = fakeBackEnd();
    renderHook(() => useServices(), { wrapper });
    await waitFor(() => expect(backEnd.listings()).toBe(1));
    act(() => focusManager.setFocused(false));
    await backEnd.fail();
    await waitFor(() => expect(client.getQueryState(queryKeys.services)?.fetchStatus).toBe('paused'));

    let settled = false;
    void refreshServices(client).then(() => (settled = true));
    await waitFor(() => expect(settled).toBe(true));
    expect(backEnd.listings()).toBe(1);

    act(() => focusManager.setFocused(true));
    await waitFor(() => expect(backEnd.listings()).toBe(2));
  });

  it('ends a subscription that arrives after the component has gone', async () => {
    const unlisten = vi.fn();
    let deliver!: (stop: () => void) => void;
    bridge.listenEvent.mockReturnValue(new Promise((resolve) => (deliver = resolve)));
    bridge.invokeCommand.mockReturnValue(new Promise(() => {}));
    const { unmount } = renderHook(() => useServices(), { wrapper });
    unmount();
    expect(unlisten).not.toHaveBeenCalled();
    await act(async () => deliver(unlisten));
    expect(unlisten).toHaveBeenCalledTimes(1);
  });
});

describe('stack-finished toasts', () => {
  function subscribeUntilSettled(settled: boolean) {
    let handler!: (p: unknown) => void;
    bridge.listenEvent.mockImplementation((_e: string, h: (p: unknown) => void) => {
      handler = h;
      return Promise.resolve(() => {});
    });
    const { rerender } = renderHook(({ settled }) => useStackFinishedToasts(settled), { wrapper, initialProps: { settled } });
    const deliver = async (payload: unknown) => {
      await waitFor(() => expect(bridge.listenEvent).toHaveBeenCalledWith('stack-finished', expect.any(Function)));
      act(() => handler(payload));
    };
    return { deliver, settle: () => rerender({ settled: true }) };
  }
  const subscribe = () => subscribeUntilSettled(true).deliver;

  it.each([
    [{ stack: 'LEMP', action: 'start', failed: [] }, 'success', 'Stack «LEMP» iniciado'],
    [{ stack: 'LEMP', action: 'stop', failed: [] }, 'success', 'Stack «LEMP» detenido'],
    [{ stack: 'LEMP', action: 'restart', failed: [] }, 'success', 'Stack «LEMP» iniciado'],
    [
      { stack: 'LEMP', action: 'start', failed: ['redis-server.service', 'mariadb.service'] },
      'error',
      'Stack «LEMP»: falló redis-server.service, mariadb.service',
    ],
  ] as const)('%j → %s toast', async (payload, kind, text) => {
    const deliver = subscribe();
    await deliver(payload);
    expect(toast[kind]).toHaveBeenCalledTimes(1);
    expect(toast[kind]).toHaveBeenCalledWith(text);
  });

  it.each([
    ['en', { stack: 'Web', action: 'stop', failed: [] }, 'success', '“Web” stack stopped'],
    ['en', { stack: 'Web', action: 'start', failed: ['nginx.service'] }, 'error', '“Web” stack: nginx.service failed'],
  ] as const)('after a switch to %s, %j → %s toast in that language', async (language, payload, kind, text) => {
    const deliver = subscribe();
    await act(() => i18n.changeLanguage(language));
    await deliver(payload);
    expect(toast[kind]).toHaveBeenCalledWith(text);
  });

  it('holds results that come before the language is settled, then words them in that language', async () => {
    const { deliver, settle } = subscribeUntilSettled(false);
    await deliver({ stack: 'Launch', action: 'start', failed: ['hv-fail.service'] });
    await deliver({ stack: 'Other', action: 'stop', failed: [] });
    expect(toast.error).not.toHaveBeenCalled();
    expect(toast.success).not.toHaveBeenCalled();
    await act(() => i18n.changeLanguage('en'));
    act(() => settle());
    expect(toast.error).toHaveBeenCalledExactlyOnceWith('“Launch” stack: hv-fail.service failed');
    expect(toast.success).toHaveBeenCalledExactlyOnceWith('“Other” stack stopped');
    // Later results are shown at once, and the held ones are not shown again.
    await deliver({ stack: 'Late', action: 'start', failed: [] });
    expect(toast.success).toHaveBeenLastCalledWith('“Late” stack started');
    expect(toast.success).toHaveBeenCalledTimes(2);
    expect(toast.error).toHaveBeenCalledTimes(1);
  });
});
