import { shellBridge } from './shell';

export function shellInvoke(cmd: string, args: object): Promise<unknown> {
  return shellBridge().invoke(cmd, args);
}
