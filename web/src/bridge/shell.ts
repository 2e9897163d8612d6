// The object the window shell injects before any page script runs.
export interface HalvernBridge {
  /** The theme setting the shell read at start and painted the window's frame in. */
  readonly theme?: string;
  invoke(cmd: string, args: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __HALVERN__?: HalvernBridge;
  }
}

export function shellBridge(): HalvernBridge {
  const bridge = window.__HALVERN__;
  if (!bridge) throw new Error('Service Halvern bridge missing');
  return bridge;
}
