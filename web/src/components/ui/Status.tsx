import { cn } from '../../lib/cn';
import { useT } from '../../i18n/useT';

export type StatusTone = 'success' | 'danger' | 'warning' | 'muted';

const warningStates = new Set(['activating', 'deactivating', 'reloading', 'refreshing', 'maintenance']);

export function statusTone(state: string): StatusTone {
  if (state === 'active') return 'success';
  if (state === 'failed') return 'danger';
  if (warningStates.has(state)) return 'warning';
  return 'muted';
}

export function isTransitional(state: string): boolean {
  return statusTone(state) === 'warning';
}

const dotColour: Record<StatusTone, string> = {
  success: 'bg-success',
  danger: 'bg-danger',
  warning: 'bg-warning',
  muted: 'bg-muted/50',
};

const textColour: Record<StatusTone, string> = {
  success: 'text-success',
  danger: 'text-danger',
  warning: 'text-warning',
  muted: 'text-muted',
};

export function StatusDot({ state, className }: { state: string; className?: string }) {
  const tone = statusTone(state);
  return (
    <span data-tone={tone} className={cn('relative inline-flex size-2 shrink-0', className)}>
      {tone === 'warning' && <span className="absolute inset-0 animate-pulse-ring rounded-full bg-warning" />}
      <span
        className={cn(
          'relative size-2 rounded-full',
          dotColour[tone],
          tone === 'success' && 'shadow-[0_0_0_3px_color-mix(in_srgb,var(--success)_22%,transparent)]',
        )}
      />
    </span>
  );
}

export function StatusBadge({ state, className }: { state: string; className?: string }) {
  const t = useT();
  const tone = statusTone(state);
  return (
    <span className={cn('inline-flex items-center gap-2 text-[13px] font-medium', textColour[tone], className)}>
      <StatusDot state={state} />
      {t(`status.${state}`, { defaultValue: state })}
    </span>
  );
}
