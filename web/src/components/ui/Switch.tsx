import * as SwitchPrimitive from '@radix-ui/react-switch';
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
}

export function Switch({ checked, onCheckedChange, disabled, loading, tone = 'success', className, ...aria }: SwitchProps) {
  return (
    <SwitchPrimitive.Root
      checked={checked}
      onCheckedChange={onCheckedChange}
      disabled={disabled}
      aria-busy={loading || undefined}
      className={cn(
        'relative inline-flex h-6 w-11 shrink-0 items-center rounded-full bg-surface-3 transition-colors duration-200',
        tone === 'success' ? 'data-[state=checked]:bg-success' : 'data-[state=checked]:bg-accent',
        loading && 'cursor-wait',
        'disabled:cursor-not-allowed disabled:opacity-50',
        className,
      )}
      {...aria}
    >
      <SwitchPrimitive.Thumb className="flex size-5 translate-x-[2px] items-center justify-center rounded-full bg-white shadow-sm transition-transform duration-200 data-[state=checked]:translate-x-[22px]">
        {loading && <Loader2 className="size-3 animate-spin text-neutral-500" aria-hidden />}
      </SwitchPrimitive.Thumb>
    </SwitchPrimitive.Root>
  );
}
