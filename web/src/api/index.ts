import { invokeCommand } from '../bridge';
import type {
  AppConfig,
  ProcessSnapshot,
  ServiceAction,
  ServiceDetails,
  ServiceInfo,
  ServiceLogs,
  StackAction,
  UnitOutcome,
} from './types';

export { isAutostartEnabled, setAutostartEnabled } from '../bridge';

/** The page's side of the back end's command table. */
export const api = {
  listServices: () => invokeCommand<ServiceInfo[]>('list_services'),
  serviceAction: (name: string, action: ServiceAction) =>
    invokeCommand<null>('service_action', { name, action }),
  setServiceEnabled: (name: string, enabled: boolean) =>
    invokeCommand<null>('set_service_enabled', { name, enabled }),
  serviceDetails: (name: string) => invokeCommand<ServiceDetails>('service_details', { name }),
  serviceLogs: (name: string, lines = 200) => invokeCommand<ServiceLogs>('service_logs', { name, lines }),
  listProcesses: () => invokeCommand<ProcessSnapshot>('list_processes'),
  killProcess: (pid: number, force: boolean) => invokeCommand<null>('kill_process', { pid, force }),
  getConfig: () => invokeCommand<AppConfig>('get_config'),
  saveConfig: (config: AppConfig) => invokeCommand<null>('save_config', { config }),
  /** `sameIdBefore` picks, among stacks sharing the id, the one with that many before it. */
  runStack: (id: string, action: StackAction, sameIdBefore = 0) =>
    invokeCommand<UnitOutcome[]>('run_stack', sameIdBefore === 0 ? { id, action } : { id, action, sameIdBefore }),
};
