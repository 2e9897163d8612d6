import type {
  AppConfig,
  CoreError,
  ProcessInfo,
  ProcessSnapshot,
  ServiceAction,
  ServiceDetails,
  ServiceInfo,
  ServiceLogs,
  UnitOutcome,
} from '../api/types';
import { sampleCpu, sampleLogs, sampleProcesses, sampleServices, sampleUser } from './data';

const storageKey = 'mock-config';
const answerDelayMs = 120;
const unitJobMs = 700;
const GiB = 1024 ** 3;

type Handler = (payload: unknown) => void;

let services: ServiceInfo[] = sampleServices();
let processes: Omit<ProcessInfo, 'cpu'>[] = sampleProcesses();
let config: AppConfig = loadConfig();
const listeners = new Map<string, Set<Handler>>();

// The benchmark build replaces the sample tables with a large synthetic set;
// __BENCH__ is false in the shipped build, so this code is dropped there.
const benchReady: Promise<void> = __BENCH__
  ? import('./bench-data').then((bench) => {
      services = bench.benchServices();
      processes = bench.benchProcesses();
    })
  : Promise.resolve();

function defaultConfig(): AppConfig {
  return { favorites: [], stacks: [], settings: { theme: 'system', language: '', closeToTray: false } };
}

function loadConfig(): AppConfig {
  const start = defaultConfig();
  try {
    const stored = localStorage.getItem(storageKey);
    if (stored === null) return start;
    const parsed: unknown = JSON.parse(stored);
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return start;
    return { ...start, ...(parsed as Partial<AppConfig>) };
  } catch {
    return start;
  }
}

const clone = <T>(value: T): T => structuredClone(value);
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function emit(event: string, payload: unknown = null): void {
  listeners.get(event)?.forEach((handler) => handler(payload));
}

function coreError(kind: string, message: string): CoreError {
  return { kind, message };
}

function findUnit(name: unknown): ServiceInfo {
  const unit = services.find((s) => s.name === name);
  if (!unit) throw coreError('notFound', `No se encontró la unidad «${String(name)}»`);
  return unit;
}

async function unitAction(name: unknown, action: ServiceAction): Promise<null> {
  const unit = findUnit(name);
  unit.activeState = action === 'stop' ? 'deactivating' : 'activating';
  emit('services-changed');
  await sleep(unitJobMs);
  if (unit.name === 'redis-server.service' && action !== 'stop') {
    unit.activeState = 'failed';
    unit.subState = 'failed';
    emit('services-changed');
    throw coreError('jobFailed', `La operación sobre «${unit.name}» terminó con resultado «failed»`);
  }
  if (action === 'stop') {
    unit.activeState = 'inactive';
    unit.subState = 'dead';
  } else {
    unit.activeState = 'active';
    unit.subState = 'running';
  }
  emit('services-changed');
  return null;
}

function details(name: unknown): ServiceDetails {
  const unit = findUnit(name);
  const active = unit.activeState === 'active';
  return {
    name: unit.name,
    description: unit.description,
    fragmentPath: `/usr/lib/systemd/system/${unit.name}`,
    mainPid: active ? 1229 : null,
    memoryBytes: active ? 6266880 : null,
    tasks: active ? 17 : null,
    activeSinceMs: active ? Date.now() - 3723 * 1000 : null,
    unitFileState: unit.unitFileState ?? '',
  };
}

function snapshot(): ProcessSnapshot {
  return {
    processes: processes.map((p) => ({ ...p, cpu: sampleCpu(p.name) })),
    cpuUsage: 8 + Math.random() * 10,
    memoryUsed: 6.4 * GiB,
    memoryTotal: 15.5 * GiB,
    uptimeSecs: 18340,
    currentUser: sampleUser,
  };
}

function saveConfig(next: unknown): null {
  config = clone(next as AppConfig);
  try {
    localStorage.setItem(storageKey, JSON.stringify(config));
  } catch {
    // Preview only: losing the stored copy is harmless.
  }
  return null;
}

async function runStack(id: unknown, action: ServiceAction, sameIdBefore: unknown = 0): Promise<UnitOutcome[]> {
  const stack = config.stacks.filter((s) => s.id === id)[Number(sameIdBefore)];
  const units = stack ? [...stack.units] : [];
  if (action === 'stop') units.reverse();
  const outcomes: UnitOutcome[] = [];
  for (const unit of units) {
    try {
      await unitAction(unit, action);
      outcomes.push({ unit, ok: true, error: null });
    } catch (error) {
      outcomes.push({ unit, ok: false, error: error as CoreError });
    }
  }
  return outcomes;
}

type Args = Record<string, unknown>;

export async function mockInvoke(cmd: string, argObject: object = {}): Promise<unknown> {
  const args = argObject as Args;
  await benchReady;
  await sleep(answerDelayMs);
  switch (cmd) {
    case 'list_services':
      return clone(services);
    case 'service_action':
      return unitAction(args.name, args.action as ServiceAction);
    case 'set_service_enabled': {
      const unit = findUnit(args.name);
      unit.enabled = Boolean(args.enabled);
      unit.unitFileState = unit.enabled ? 'enabled' : 'disabled';
      emit('services-changed');
      return null;
    }
    case 'service_details':
      return details(args.name);
    case 'service_logs':
      return { lines: [...sampleLogs], restricted: false } satisfies ServiceLogs;
    case 'list_processes':
      return snapshot();
    case 'kill_process':
      return null;
    case 'get_config':
      return clone(config);
    case 'save_config':
      return saveConfig(args.config);
    case 'run_stack':
      return runStack(args.id, args.action as ServiceAction, args.sameIdBefore);
    default:
      throw coreError('io', `Comando desconocido: ${cmd}`);
  }
}

export function mockListen(event: string, handler: Handler): () => void {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  set.add(handler);
  return () => {
    listeners.get(event)?.delete(handler);
  };
}
