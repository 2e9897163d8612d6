import { Loader2 } from 'lucide-react';
import { cn } from '../../lib/cn';

interface SwitchProps {
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  disabled?: boolean;
  loading?: boolean;
  tone?: 'success' | 'accent';
  className?: string;
  'aria-label'?: string;
  /** Disabled only to assistive technology, refusing presses, so the focus stays (see Button). */
  focusableWhenDisabled?: boolean;
}

/**
 * A button with the switch role: the whole of the pattern, in one element, so
 * that a grid with a switch on every card mounts them cheaply.
 */
export function Switch({ checked, onCheckedChange, disabled, loading, tone = 'success', className, focusableWhenDisabled, ...aria }: SwitchProps) {
  const state = checked ? 'checked' : 'unchecked';
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-busy={loading || undefined}
      data-state={state}
      disabled={disabled && !focusableWhenDisabled}
      aria-disabled={(disabled && focusableWhenDisabled) || undefined}
      onClick={() => {
        if (!disabled) onCheckedChange(!checked);
      }}
      className={cn(
        'relative inline-flex h-6 w-11 shrink-0 items-center rounded-full bg-surface-3 transition-colors duration-200',
        tone === 'success' ? 'data-[state=checked]:bg-success' : 'data-[state=checked]:bg-accent',
        loading && 'cursor-wait',
        'inactive:cursor-not-allowed inactive:opacity-50',
        className,
      )}
      {...aria}
    >
      <span
        data-state={state}
        className="flex size-5 translate-x-[2px] items-center justify-center rounded-full bg-white shadow-sm transition-transform duration-200 data-[state=checked]:translate-x-[22px]"
      >
        {loading && <Loader2 className="size-3 animate-spin text-neutral-500" aria-hidden />}
      </span>
    </button>
  );
}
