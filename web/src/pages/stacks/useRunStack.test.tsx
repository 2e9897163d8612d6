// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { toast } from '../../components/ui/toast';
import { createQueryClient, queryKeys } from '../../api/queryClient';
import type { ServiceInfo, Stack, UnitOutcome } from '../../api/types';
import { initI18n } from '../../i18n';
import { StackCard } from './StackCard';
import { useStackRun } from './useRunStack';

const bridge = vi.hoisted(() => ({ invokeCommand: vi.fn(), listenEvent: vi.fn() }));
vi.mock('../../bridge', () => ({ ...bridge, insideShell: false }));
vi.mock('../../components/ui/toast', () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

const i18n = initI18n();

const slow: Stack = { id: 'lenta', name: 'Lenta', color: '#6366f1', units: ['slow.service', 'db.service'], startOnLaunch: false };
const other: Stack = { ...slow, id: 'otra', name: 'Otra' };
const service = (name: string, activeState: ServiceInfo['activeState']): ServiceInfo => ({
  name,
  displayName: name,
  description: '',
  category: 'web',
  icon: 'service',
  activeState,
  subState: '',
  loadState: 'loaded',
  unitFileState: 'enabled',
  enabled: true,
  canEnable: true,
  canToggle: true,
});
// One unit running: both buttons are offered while no run is in progress.
const services = [service('slow.service', 'inactive'), service('db.service', 'active')];

let client: QueryClient;
let finishRun: (outcomes: UnitOutcome[]) => void;
const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
const runCalls = () => bridge.invokeCommand.mock.calls.filter(([command]) => command === 'run_stack');

beforeEach(async () => {
  client = createQueryClient();
  vi.mocked(toast.success).mockClear();
  bridge.invokeCommand.mockReset();
  bridge.invokeCommand.mockImplementation((command: string) =>
    command === 'run_stack' ? new Promise((resolve) => (finishRun = resolve)) : Promise.resolve([]),
  );
  await i18n.changeLanguage('es');
});
afterEach(cleanup);

const showCard = () =>
  render(<StackCard stack={slow} services={services} onEdit={vi.fn()} onDelete={vi.fn()} onToggleStartOnLaunch={vi.fn()} />, { wrapper });
const button = (name: string) => screen.getByRole<HTMLButtonElement>('button', { name });
// Busy buttons keep the focus: they are refused through aria-disabled, not the disabled attribute.
const isOff = (b: HTMLButtonElement) => b.disabled || b.getAttribute('aria-disabled') === 'true';

describe('a stack run in progress', () => {
  it('outlives the card that started it: shown again, the card is busy and its spinner turns', async () => {
    const first = showCard();
    fireEvent.click(button('Iniciar todo'));
    await waitFor(() => expect(runCalls()).toEqual([['run_stack', { id: 'lenta', action: 'start' }]]));
    // The page is left and shown again while the unit is still starting.
    first.unmount();
    showCard();
    await waitFor(() => expect(isOff(button('Iniciar todo'))).toBe(true));
    expect(isOff(button('Detener todo'))).toBe(true);
    expect(button('Iniciar todo').querySelector('.animate-spin')).not.toBeNull();
    expect(button('Detener todo').querySelector('.animate-spin')).toBeNull();

    await act(async () => finishRun([{ unit: 'slow.service', ok: true, error: null }]));
    await waitFor(() => expect(isOff(button('Iniciar todo'))).toBe(false));
    expect(button('Iniciar todo').querySelector('.animate-spin')).toBeNull();
    expect(vi.mocked(toast.success).mock.calls).toEqual([['Stack «Lenta» iniciado']]);
  });

  it('cannot be sent a second time, from the same view, a view shown again, or at once; other stacks can run', async () => {
    const first = renderHook(() => useStackRun(slow), { wrapper });
    act(() => {
      first.result.current.start('start');
      first.result.current.start('stop');
    });
    first.unmount();
    const again = renderHook(() => useStackRun(slow), { wrapper });
    await waitFor(() => expect(again.result.current.running).toBe('start'));
    act(() => again.result.current.start('start'));
    expect(runCalls()).toHaveLength(1);

    const another = renderHook(() => useStackRun(other), { wrapper });
    expect(another.result.current.running).toBeUndefined();
    act(() => another.result.current.start('stop'));
    await waitFor(() => expect(another.result.current.running).toBe('stop'));
    expect(runCalls()).toEqual([
      ['run_stack', { id: 'lenta', action: 'start' }],
      ['run_stack', { id: 'otra', action: 'stop' }],
    ]);
  });

  it('of two stacks sharing an id, is the run of the one started only', async () => {
    const dupA: Stack = { ...slow, name: 'Dup A' };
    const dupB: Stack = { ...slow, name: 'Dup B' };
    client.setQueryData(queryKeys.config, { favorites: [], stacks: [dupA, dupB], settings: { theme: 'system', language: '', closeToTray: false } });
    const b = renderHook(() => useStackRun(dupB), { wrapper });
    act(() => b.result.current.start('start'));
    await waitFor(() => expect(b.result.current.running).toBe('start'));
    const a = renderHook(() => useStackRun(dupA), { wrapper });
    expect(a.result.current.running).toBeUndefined();
    act(() => a.result.current.start('stop'));
    await waitFor(() => expect(a.result.current.running).toBe('stop'));
    expect(runCalls()).toEqual([
      ['run_stack', { id: 'lenta', action: 'start', sameIdBefore: 1 }],
      ['run_stack', { id: 'lenta', action: 'stop' }],
    ]);
  });
});
