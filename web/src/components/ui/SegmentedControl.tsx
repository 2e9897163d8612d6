import { useLayoutEffect, useRef, type ReactNode } from 'react';
import * as RadioGroup from '@radix-ui/react-radio-group';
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

const arrowKeys = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']);

/**
 * A row of mutually exclusive options: Radix's radio group (the four arrows step round and choose,
 * Home and End only move, one tab stop that enters on the chosen option, else the first). An option
 * can go while it holds the focus (a filter whose count fell to 0): the focus then goes to the
 * group's way in rather than to the body.
 */
export function SegmentedControl<V extends string>({ value, options, onChange, className, ...aria }: SegmentedControlProps<V>) {
  const group = useRef<HTMLDivElement>(null);
  const focused = useRef<string>(undefined);
  // The group moves the focus on the next task and chooses there only while the arrow is still
  // down: a press released sooner (a busy page, a key sent by a tool) would move without choosing.
  // The option an arrow moved to is chosen here, once, whatever the timing.
  const arrowMoved = useRef(false);
  const asked = useRef(value);
  asked.current = value;
  const choose = (next: string) => {
    if (next === asked.current) return;
    asked.current = next as V;
    onChange(next as V);
  };
  const values = options.map((option) => option.value).join('\n');

  useLayoutEffect(() => {
    if (focused.current === undefined || options.some((option) => option.value === focused.current)) return;
    focused.current = undefined;
    if (document.activeElement && document.activeElement !== document.body) return;
    const radios = [...(group.current?.querySelectorAll<HTMLElement>('[role=radio]') ?? [])];
    (radios.find((radio) => radio.dataset.state === 'checked') ?? radios[0])?.focus();
    // Only a change in the options can take the focused one away.
  }, [values]);

  return (
    <RadioGroup.Root
      ref={group}
      value={value}
      onValueChange={choose}
      onKeyDown={(event) => {
        arrowMoved.current = arrowKeys.has(event.key) && !(event.metaKey || event.ctrlKey || event.altKey || event.shiftKey);
      }}
      onFocus={(event) => {
        focused.current = event.target.getAttribute('role') === 'radio' ? (event.target as HTMLElement).dataset.value : undefined;
        if (arrowMoved.current && focused.current !== undefined) choose(focused.current);
        arrowMoved.current = false;
      }}
      onBlur={(event) => {
        if (event.relatedTarget && event.currentTarget.contains(event.relatedTarget)) return;
        // An option taken out of the page may report a blur too; only one still there gave the
        // focus away, which is known once the commit that removed it is done.
        const left = event.target;
        queueMicrotask(() => {
          if (left.isConnected) focused.current = undefined;
        });
      }}
      className={cn('inline-flex items-center gap-0.5 rounded-lg bg-surface-2 p-0.5', className)}
      {...aria}
    >
      {options.map((option) => (
        <RadioGroup.Item
          key={option.value}
          value={option.value}
          data-value={option.value}
          className={cn(
            'inline-flex h-7 items-center gap-1.5 rounded-md px-2.5 text-[13px] font-medium text-muted transition-colors',
            'hover:text-foreground data-[state=checked]:bg-surface data-[state=checked]:text-foreground data-[state=checked]:shadow-sm',
          )}
        >
          {option.label}
          {option.count !== undefined && (
            <span className="rounded-full bg-surface-3/70 px-1.5 text-[11px] tabular-nums">{option.count}</span>
          )}
        </RadioGroup.Item>
      ))}
    </RadioGroup.Root>
  );
}
