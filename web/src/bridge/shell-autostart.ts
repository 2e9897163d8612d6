import { shellBridge } from './shell';

export async function shellIsAutostartEnabled(): Promise<boolean> {
  return (await shellBridge().invoke('autostart:is_enabled', {})) === true;
}

export async function shellSetAutostartEnabled(on: boolean): Promise<void> {
  await shellBridge().invoke(on ? 'autostart:enable' : 'autostart:disable', {});
}
