// @vitest-environment jsdom
import type { ServiceInfo, UnitOutcome } from '../api/types';

type MockModule = typeof import('./index');

async function freshMock(stored?: string): Promise<MockModule> {
  localStorage.clear();
  if (stored !== undefined) localStorage.setItem('mock-config', stored);
  vi.resetModules();
  return import('./index');
}

async function settle<T>(promise: Promise<T>): Promise<T> {
  await vi.runAllTimersAsync();
  return promise;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const stateOf = async (mock: MockModule, unit: string) =>
  (await settle(mock.mockInvoke('list_services') as Promise<ServiceInfo[]>)).find((s) => s.name === unit)?.activeState;

describe('preview back end', () => {
  it('answers after 120 ms with copies of the sample data', async () => {
    const mock = await freshMock();
    let answered = false;
    const call = (mock.mockInvoke('list_services') as Promise<ServiceInfo[]>).then((list) => {
      answered = true;
      return list;
    });
    await vi.advanceTimersByTimeAsync(119);
    expect(answered).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const list = await call;
    expect(list).toHaveLength(14);
    list[0].activeState = 'failed';
    expect(await stateOf(mock, 'nginx.service')).toBe('active');
  });

  it('starts a unit through activating, emitting "services-changed" each time', async () => {
    const mock = await freshMock();
    const events = vi.fn();
    mock.mockListen('services-changed', events);
    const call = mock.mockInvoke('service_action', { name: 'mariadb.service', action: 'start' });
    await vi.advanceTimersByTimeAsync(120);
    expect(events).toHaveBeenCalledTimes(1);
    expect(events).toHaveBeenCalledWith(null);
    await vi.advanceTimersByTimeAsync(700);
    expect(await call).toBeNull();
    expect(events).toHaveBeenCalledTimes(2);
    expect(await stateOf(mock, 'mariadb.service')).toBe('active');
  });

  it('fails every start of redis-server with jobFailed, but stops it', async () => {
    const mock = await freshMock();
    const start = mock.mockInvoke('service_action', { name: 'redis-server.service', action: 'start' });
    const failure = expect(start).rejects.toEqual({
      kind: 'jobFailed',
      message: 'La operación sobre «redis-server.service» terminó con resultado «failed»',
    });
    await vi.runAllTimersAsync();
    await failure;
    expect(await stateOf(mock, 'redis-server.service')).toBe('failed');
    await settle(mock.mockInvoke('service_action', { name: 'redis-server.service', action: 'stop' }));
    expect(await stateOf(mock, 'redis-server.service')).toBe('inactive');
  });

  it('reports sample details for a running unit and nulls once stopped', async () => {
    const mock = await freshMock();
    const running = await settle(mock.mockInvoke('service_details', { name: 'nginx.service' }));
    expect(running).toMatchObject({
      fragmentPath: '/usr/lib/systemd/system/nginx.service',
      mainPid: 1229,
      memoryBytes: 6266880,
      tasks: 17,
      unitFileState: 'enabled',
    });
    await settle(mock.mockInvoke('service_action', { name: 'nginx.service', action: 'stop' }));
    expect(await settle(mock.mockInvoke('service_details', { name: 'nginx.service' }))).toMatchObject({
      mainPid: null,
      memoryBytes: null,
      tasks: null,
      activeSinceMs: null,
    });
  });

  it('runs a stack unit by unit, in reverse for stop, collecting failures', async () => {
    const mock = await freshMock();
    const stack = { id: 'web', name: 'Web', color: '#6366f1', units: ['mariadb.service', 'redis-server.service', 'nginx.service'], startOnLaunch: false };
    const config = { favorites: [], stacks: [stack], settings: { theme: 'system', language: '', closeToTray: false } };
    await settle(mock.mockInvoke('save_config', { config }));

    const start = mock.mockInvoke('run_stack', { id: 'web', action: 'start' }) as Promise<UnitOutcome[]>;
    await vi.advanceTimersByTimeAsync(120 + 3 * 700);
    const outcomes = await start;
    expect(outcomes.map((o) => [o.unit, o.ok, o.error?.kind ?? null])).toEqual([
      ['mariadb.service', true, null],
      ['redis-server.service', false, 'jobFailed'],
      ['nginx.service', true, null],
    ]);
    const stop = await settle(mock.mockInvoke('run_stack', { id: 'web', action: 'stop' }) as Promise<UnitOutcome[]>);
    expect(stop.map((o) => o.unit)).toEqual(['nginx.service', 'redis-server.service', 'mariadb.service']);
    expect(await settle(mock.mockInvoke('run_stack', { id: 'nope', action: 'start' }))).toEqual([]);
  });

  it('keeps the configuration in "mock-config" and merges it over the defaults at load', async () => {
    let mock = await freshMock(JSON.stringify({ favorites: ['nginx.service'] }));
    expect(await settle(mock.mockInvoke('get_config'))).toEqual({
      favorites: ['nginx.service'],
      stacks: [],
      settings: { theme: 'system', language: '', closeToTray: false },
    });
    mock = await freshMock('{not json');
    expect(await settle(mock.mockInvoke('get_config'))).toMatchObject({ favorites: [] });

    const saved = { favorites: [], stacks: [], settings: { theme: 'dark', language: 'en', closeToTray: true } };
    await settle(mock.mockInvoke('save_config', { config: saved }));
    expect(JSON.parse(localStorage.getItem('mock-config')!)).toEqual(saved);
  });

  it('rejects unknown commands and units', async () => {
    const mock = await freshMock();
    const unknown = expect(mock.mockInvoke('reboot')).rejects.toEqual({ kind: 'io', message: 'Comando desconocido: reboot' });
    const missing = expect(mock.mockInvoke('service_details', { name: 'x.service' })).rejects.toEqual({
      kind: 'notFound',
      message: 'No se encontró la unidad «x.service»',
    });
    await vi.runAllTimersAsync();
    await unknown;
    await missing;
  });

  it('removes a listener with the returned function', async () => {
    const mock = await freshMock();
    const handler = vi.fn();
    const stop = mock.mockListen('services-changed', handler);
    stop();
    await settle(mock.mockInvoke('set_service_enabled', { name: 'docker.service', enabled: true }));
    expect(handler).not.toHaveBeenCalled();
    expect((await settle(mock.mockInvoke('list_services') as Promise<ServiceInfo[]>)).find((s) => s.name === 'docker.service'))
      .toMatchObject({ enabled: true, unitFileState: 'enabled' });
  });
});
