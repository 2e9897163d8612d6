// Records as the back end sends them (camelCase JSON).

export type Theme = 'system' | 'light' | 'dark';

export interface Settings {
  /** The page writes "system", "light" or "dark"; the back end keeps any text. */
  theme: string;
  /** "" means automatic. */
  language: string;
  closeToTray: boolean;
}

export interface Stack {
  id: string;
  name: string;
  color: string;
  units: string[];
  startOnLaunch: boolean;
}

export interface AppConfig {
  favorites: string[];
  stacks: Stack[];
  settings: Settings;
}

export interface CoreError {
  kind: string;
  message: string;
}

export const serviceCategories = [
  'web',
  'database',
  'runtime',
  'containers',
  'messaging',
  'tools',
  'network',
  'system',
] as const;
export type ServiceCategory = (typeof serviceCategories)[number];

export type UnitActiveState =
  | 'active'
  | 'reloading'
  | 'inactive'
  | 'failed'
  | 'activating'
  | 'deactivating'
  | 'maintenance'
  | 'refreshing'
  | 'unknown';

export interface ServiceInfo {
  name: string;
  displayName: string;
  description: string;
  category: ServiceCategory;
  icon: string;
  activeState: UnitActiveState;
  subState: string;
  loadState: string;
  unitFileState: string | null;
  enabled: boolean;
  canEnable: boolean;
  canToggle: boolean;
}

export interface ServiceDetails {
  name: string;
  description: string;
  fragmentPath: string;
  mainPid: number | null;
  memoryBytes: number | null;
  tasks: number | null;
  activeSinceMs: number | null;
  unitFileState: string;
}

export interface ServiceLogs {
  lines: string[];
  restricted: boolean;
}

export interface ProcessInfo {
  pid: number;
  parentPid: number | null;
  name: string;
  command: string;
  user: string;
  cpu: number | null;
  memoryBytes: number;
  status: string;
}

export interface ProcessSnapshot {
  processes: ProcessInfo[];
  cpuUsage: number | null;
  memoryUsed: number;
  memoryTotal: number;
  uptimeSecs: number;
  currentUser: string;
}

export type ServiceAction = 'start' | 'stop' | 'restart';
export type StackAction = 'start' | 'stop';

export interface UnitOutcome {
  unit: string;
  ok: boolean;
  error: CoreError | null;
}

export interface StackFinishedPayload {
  stack: string;
  action: string;
  failed: string[];
}

export type EventName = 'services-changed' | 'stack-finished';
