export type StartupStep = 'modules-evaluated' | 'i18n-ready' | 'first-render';

/** Puts a step of the page's start on the browser's performance timeline, where the page benchmark reads it. */
export function markStartup(step: StartupStep): void {
  performance.mark?.(`startup:${step}`);
}
