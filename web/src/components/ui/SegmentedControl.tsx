import * as RadioGroup from '@radix-ui/react-radio-group';
import type { ReactNode } from 'react';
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

export function SegmentedControl<V extends string>({ value, options, onChange, className, ...aria }: SegmentedControlProps<V>) {
  return (
    <RadioGroup.Root
      value={value}
      onValueChange={(v) => onChange(v as V)}
      orientation="horizontal"
      className={cn('inline-flex items-center gap-0.5 rounded-lg bg-surface-2 p-0.5', className)}
      {...aria}
    >
      {options.map((option) => (
        <RadioGroup.Item
          key={option.value}
          value={option.value}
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
