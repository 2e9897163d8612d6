import type { EventName } from '../api/types';
import type {} from './shell';

/** Decided once: the shell's bridge exists before the page's scripts run. */
export const insideShell: boolean =
  typeof window !== 'undefined' && typeof window.__HALVERN__ === 'object' && window.__HALVERN__ !== null;

// Each side's code is a separate chunk, so the preview back end is never
// fetched inside the shell and the shell bindings never outside it.
export async function invokeCommand<T>(cmd: string, args: object = {}): Promise<T> {
  if (insideShell) {
    const { shellInvoke } = await import('./shell-invoke');
    return (await shellInvoke(cmd, args)) as T;
  }
  const { mockInvoke } = await import('../mock');
  return (await mockInvoke(cmd, args)) as T;
}

export async function listenEvent<P>(event: EventName, handler: (payload: P) => void): Promise<() => void> {
  if (insideShell) {
    const { shellListen } = await import('./shell-events');
    return shellListen(event, (payload) => handler(payload as P));
  }
  const { mockListen } = await import('../mock');
  return mockListen(event, (payload) => handler(payload as P));
}

export async function isAutostartEnabled(): Promise<boolean> {
  if (!insideShell) return false;
  const { shellIsAutostartEnabled } = await import('./shell-autostart');
  return shellIsAutostartEnabled();
}

export async function setAutostartEnabled(on: boolean): Promise<void> {
  if (!insideShell) return;
  const { shellSetAutostartEnabled } = await import('./shell-autostart');
  await shellSetAutostartEnabled(on);
}
