import { useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { cn } from '../../lib/cn';

export interface SegmentOption<V extends string> {
  value: V;
  label: ReactNode;
  count?: number;
}

interface SegmentedControlProps<V extends string> {
  value: V;
  options: readonly SegmentOption<V>[];
  onChange: (value: V) => void;
  'aria-label': string;
  className?: string;
}

/**
 * Where a key takes the focus in a row of options of this length, and whether it also chooses
 * that option: the arrows step round and choose (as in any radio group), Home and End (and the
 * page keys) only move.
 */
export function segmentKeyTarget(key: string, from: number, length: number): { index: number; choose: boolean } | undefined {
  switch (key) {
    case 'ArrowLeft':
      return { index: (from - 1 + length) % length, choose: true };
    case 'ArrowRight':
      return { index: (from + 1) % length, choose: true };
    case 'Home':
    case 'PageUp':
      return { index: 0, choose: false };
    case 'End':
    case 'PageDown':
      return { index: length - 1, choose: false };
    default:
      return undefined;
  }
}

/**
 * A row of mutually exclusive options: a radio group with one tab stop, the option holding the
 * focus, else the chosen one.
 */
export function SegmentedControl<V extends string>({ value, options, onChange, className, ...aria }: SegmentedControlProps<V>) {
  const group = useRef<HTMLDivElement>(null);
  const [focused, setFocused] = useState<number>();
  const tabStop = focused ?? Math.max(0, options.findIndex((option) => option.value === value));

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>, from: number) => {
    // Enter does not choose in a radio group; Space and a click do.
    if (event.key === 'Enter') event.preventDefault();
    if (event.metaKey || event.ctrlKey || event.altKey || event.shiftKey) return;
    const target = segmentKeyTarget(event.key, from, options.length);
    if (!target) return;
    event.preventDefault();
    group.current?.querySelectorAll<HTMLElement>('[role=radio]')[target.index]?.focus();
    if (target.choose && options[target.index].value !== value) onChange(options[target.index].value);
  };

  return (
    <div
      ref={group}
      role="radiogroup"
      aria-orientation="horizontal"
      className={cn('inline-flex items-center gap-0.5 rounded-lg bg-surface-2 p-0.5', className)}
      {...aria}
    >
      {options.map((option, index) => {
        const checked = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            role="radio"
            aria-checked={checked}
            data-state={checked ? 'checked' : 'unchecked'}
            tabIndex={index === tabStop ? 0 : -1}
            onClick={() => {
              if (!checked) onChange(option.value);
            }}
            onKeyDown={(event) => onKeyDown(event, index)}
            onFocus={() => setFocused(index)}
            onBlur={() => setFocused(undefined)}
            className={cn(
              'inline-flex h-7 items-center gap-1.5 rounded-md px-2.5 text-[13px] font-medium text-muted transition-colors',
              'hover:text-foreground data-[state=checked]:bg-surface data-[state=checked]:text-foreground data-[state=checked]:shadow-sm',
            )}
          >
            {option.label}
            {option.count !== undefined && (
              <span className="rounded-full bg-surface-3/70 px-1.5 text-[11px] tabular-nums">{option.count}</span>
            )}
          </button>
        );
      })}
    </div>
  );
}
