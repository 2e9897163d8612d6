// @vitest-environment jsdom
import { act, fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import { onlineManager, QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { createQueryClient, queryKeys } from '../../api/queryClient';
import type { ServiceDetails, Stack } from '../../api/types';
import { initI18n } from '../../i18n';
import { makeService } from '../../mock/data';
import { useRunStack } from '../stacks/useRunStack';
import { DetailsPanel } from './DetailsSheet';
import { pendingView, useServiceAction, useServiceEnable } from './useServiceMutations';

const bridge = vi.hoisted(() => ({ invokeCommand: vi.fn(), listenEvent: vi.fn() }));
vi.mock('../../bridge', () => ({ ...bridge, insideShell: false }));
vi.mock('../../components/ui/toast', () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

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

describe('the details sheet after an action on its unit', () => {
  /**
   * A systemd where redis-server stays active and each job gives it a new main process, which
   * writes a line to its journal. Jobs and, on demand, log reads wait for the test.
   */
  function fakeSystemd() {
    let pid = 4100;
    const journal = [`redis started, pid ${pid}`];
    const jobs: (() => void)[] = [];
    let holdLogs = false;
    const heldLogs: (() => void)[] = [];
    bridge.invokeCommand.mockImplementation((cmd: string) => {
      switch (cmd) {
        case 'list_services':
          return Promise.resolve([nginx, redis]);
        case 'service_details':
          return Promise.resolve({ name: redis.name, mainPid: pid, activeSinceMs: Date.now() } as Partial<ServiceDetails>);
        case 'service_logs': {
          const answer = { lines: [...journal], restricted: false };
          if (!holdLogs) return Promise.resolve(answer);
          return new Promise((resolve) => heldLogs.push(() => resolve(answer)));
        }
        default:
          return new Promise((resolve) => {
            jobs.push(() => {
              pid += 1;
              journal.push(`redis started, pid ${pid}`);
              resolve(cmd === 'run_stack' ? lemp.units.map((unit) => ({ unit, ok: true })) : null);
            });
          });
      }
    });
    return {
      finishJob: () => act(async () => jobs.splice(0).forEach((finish) => finish())),
      jobs: () => jobs.length,
      holdLogs: () => (holdLogs = true),
      /** Answers the held reads, the latest first. */
      answerHeldLogs: () => act(async () => heldLogs.splice(0).reverse().forEach((answer) => answer())),
      heldLogs: () => heldLogs.length,
    };
  }

  function openSheet() {
    client.setQueryData(queryKeys.services, [nginx, redis]);
    render(<DetailsPanel unit={redis.name} favorite={false} onToggleFavorite={() => {}} />, { wrapper });
  }

  const pidTile = () => within(screen.getByText('PID').parentElement!.parentElement!);
  const logs = () => screen.getByTestId('logs');

  async function seeProcess(pid: number) {
    await waitFor(() => expect(pidTile().getByText(String(pid))).toBeTruthy());
    await waitFor(() => expect(logs().textContent).toContain(`redis started, pid ${pid}`));
  }

  it.each([['the sheet'], ...Object.keys(actions).map((from) => [from])])(
    'an action from %s that settles shows the new process and its log lines at once',
    async (from) => {
      const systemd = fakeSystemd();
      openSheet();
      await seeProcess(4100);
      if (from === 'the sheet') fireEvent.click(screen.getByRole('button', { name: 'Reiniciar' }));
      else actions[from as keyof typeof actions]();
      await waitFor(() => expect(systemd.jobs()).toBe(1));
      await systemd.finishJob();
      await seeProcess(4101);
    },
  );

  it('a log read begun during the job does not stand for one made after it', async () => {
    const systemd = fakeSystemd();
    openSheet();
    await seeProcess(4100);
    fireEvent.click(screen.getByRole('button', { name: 'Reiniciar' }));
    await waitFor(() => expect(systemd.jobs()).toBe(1));
    systemd.holdLogs();
    fireEvent.click(screen.getByRole('button', { name: 'Actualizar' }));
    await waitFor(() => expect(systemd.heldLogs()).toBe(1));
    await systemd.finishJob();
    // A read after the job, then the one made during it, with the journal as it was then.
    await waitFor(() => expect(systemd.heldLogs()).toBe(2));
    await systemd.answerHeldLogs();
    await waitFor(() => expect(logs().textContent).toContain('redis started, pid 4101'));
  });
});
