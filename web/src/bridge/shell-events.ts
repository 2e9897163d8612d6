import { shellBridge } from './shell';

export function shellListen(event: string, handler: (payload: unknown) => void): () => void {
  return shellBridge().listen(event, handler);
}
