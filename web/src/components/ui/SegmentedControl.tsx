import { useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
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
 * that option: the four arrows step round and choose (as in any radio group), Home and End (and
 * the page keys) only move.
 */
export function segmentKeyTarget(key: string, from: number, length: number): { index: number; choose: boolean } | undefined {
  switch (key) {
    case 'ArrowLeft':
    case 'ArrowUp':
      return { index: (from - 1 + length) % length, choose: true };
    case 'ArrowRight':
    case 'ArrowDown':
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
 * A row of mutually exclusive options, a radio group with one tab stop: the option holding the
 * focus, else the chosen one, else the first. An option can go while it holds the focus (a filter
 * whose count fell to 0): the focus then goes to the group's way in rather than to the body.
 *
 * Our own rather than a library's: the page shows two at once from its first paint, and this
 * costs far less to load and to keep than a general radio group.
 */
export function SegmentedControl<V extends string>({ value, options, onChange, className, ...aria }: SegmentedControlProps<V>) {
  const group = useRef<HTMLDivElement>(null);
  const [focused, setFocused] = useState<string>();
  const present = (wanted: string | undefined) => options.findIndex((option) => option.value === wanted);
  const wayIn = Math.max(0, present(value));
  const tabStop = present(focused) >= 0 ? present(focused) : wayIn;
  const radios = () => [...(group.current?.querySelectorAll<HTMLElement>('[role=radio]') ?? [])];

  const values = options.map((option) => option.value).join('\n');
  useLayoutEffect(() => {
    if (focused === undefined || present(focused) >= 0) return;
    setFocused(undefined);
    if (document.activeElement && document.activeElement !== document.body) return;
    radios()[wayIn]?.focus();
    // Only a change in the options can take the focused one away.
  }, [values]);

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>, from: number) => {
    // Enter does not choose in a radio group; Space and a click do.
    if (event.key === 'Enter') event.preventDefault();
    if (event.metaKey || event.ctrlKey || event.altKey || event.shiftKey) return;
    const target = segmentKeyTarget(event.key, from, options.length);
    if (!target) return;
    event.preventDefault();
    radios()[target.index]?.focus();
    if (target.choose && options[target.index].value !== value) onChange(options[target.index].value);
  };

  return (
    <div ref={group} role="radiogroup" className={cn('inline-flex items-center gap-0.5 rounded-lg bg-surface-2 p-0.5', className)} {...aria}>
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
            onFocus={() => setFocused(option.value)}
            onBlur={(event) => {
              // An option taken out of the page may report a blur too; only one still there gave the
              // focus away, which is known once the commit that removed it is done.
              const left = event.currentTarget;
              queueMicrotask(() => {
                if (left.isConnected) setFocused((current) => (current === option.value ? undefined : current));
              });
            }}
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
