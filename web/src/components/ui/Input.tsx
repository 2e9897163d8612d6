import { forwardRef, type InputHTMLAttributes, type ReactNode } from 'react';
import { cn } from '../../lib/cn';

interface InputProps extends InputHTMLAttributes<HTMLInputElement> {
  icon?: ReactNode;
  trailing?: ReactNode;
}

export const Input = forwardRef<HTMLInputElement, InputProps>(function Input(
  { icon, trailing, className, ...props },
  ref,
) {
  return (
    <div
      className={cn(
        'flex h-9 items-center gap-2 rounded-lg border border-border bg-surface px-3 transition-[border-color,box-shadow]',
        'focus-within:border-accent focus-within:ring-4 focus-within:ring-accent/20',
        className,
      )}
    >
      {icon && <span className="flex shrink-0 text-muted [&_svg]:size-4">{icon}</span>}
      <input
        ref={ref}
        className="h-full min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-muted/70 [&::-webkit-search-cancel-button]:hidden"
        {...props}
      />
      {trailing}
    </div>
  );
});
