import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from 'react';
import { Slot } from '@radix-ui/react-slot';
import { Loader2 } from 'lucide-react';
import { cn } from '../../lib/cn';

export type ButtonVariant = 'primary' | 'secondary' | 'outline' | 'ghost' | 'danger' | 'success';
export type ButtonSize = 'sm' | 'md' | 'lg' | 'icon' | 'icon-sm';

const variantClasses: Record<ButtonVariant, string> = {
  primary: 'bg-accent text-accent-foreground shadow-sm hover:brightness-110',
  secondary: 'bg-surface-2 text-foreground hover:bg-surface-3',
  outline: 'border border-border bg-surface text-foreground hover:bg-surface-2',
  ghost: 'text-muted hover:bg-surface-2 hover:text-foreground',
  danger: 'bg-danger text-white shadow-sm hover:brightness-110 dark:text-background',
  success: 'bg-success text-white shadow-sm hover:brightness-110 dark:text-background',
};

const sizeClasses: Record<ButtonSize, string> = {
  sm: 'h-8 px-3 text-[13px]',
  md: 'h-9 px-4',
  lg: 'h-10 px-5',
  icon: 'size-9',
  'icon-sm': 'size-8',
};

export function buttonVariants({
  variant = 'secondary',
  size = 'md',
  className,
}: { variant?: ButtonVariant; size?: ButtonSize; className?: string } = {}): string {
  return cn(
    'inline-flex shrink-0 items-center justify-center gap-2 rounded-lg text-sm font-medium whitespace-nowrap',
    'transition-[color,background-color,border-color,box-shadow,transform,filter] duration-150 active:scale-[0.97]',
    'inactive:pointer-events-none inactive:opacity-50 [&_svg]:size-4 [&_svg]:shrink-0',
    variantClasses[variant],
    sizeClasses[size],
    className,
  );
}

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  asChild?: boolean;
  /** Leading glyph; a loading button shows its spinner in this place. */
  icon?: ReactNode;
  /**
   * Disabled (or loading) only to assistive technology, refusing presses: for a button that is
   * disabled by its own action while it runs, which a disabled element would drop the focus of.
   */
  focusableWhenDisabled?: boolean;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant, size, loading = false, asChild = false, icon, className, disabled, children, type, focusableWhenDisabled, onClick, ...props },
  ref,
) {
  const classes = buttonVariants({ variant, size, className });
  const off = disabled || loading;
  if (asChild) {
    return (
      <Slot ref={ref} className={classes} onClick={onClick} {...props}>
        {children}
      </Slot>
    );
  }
  return (
    <button
      ref={ref}
      type={type ?? 'button'}
      className={classes}
      disabled={off && !focusableWhenDisabled}
      aria-disabled={(off && focusableWhenDisabled) || undefined}
      onClick={(event) => {
        if (off) event.preventDefault();
        else onClick?.(event);
      }}
      {...props}
    >
      {loading ? <Loader2 className="animate-spin" aria-hidden /> : icon}
      {children}
    </button>
  );
});
