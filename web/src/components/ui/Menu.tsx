import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { forwardRef, type ComponentPropsWithoutRef, type ReactElement, type ReactNode } from 'react';
import { cn } from '../../lib/cn';

interface MenuProps {
  /** The trigger button; it receives the menu's aria and event props. */
  trigger: ReactElement;
  children: ReactNode;
  /** Open at mount, for a menu mounted by the press that opens it. */
  defaultOpen?: boolean;
}

export function Menu({ trigger, children, defaultOpen }: MenuProps) {
  return (
    <DropdownMenu.Root modal={false} defaultOpen={defaultOpen}>
      <DropdownMenu.Trigger asChild>{trigger}</DropdownMenu.Trigger>
      {children}
    </DropdownMenu.Root>
  );
}

export const MenuContent = forwardRef<HTMLDivElement, ComponentPropsWithoutRef<typeof DropdownMenu.Content>>(
  function MenuContent({ className, ...props }, ref) {
    return (
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          ref={ref}
          align="end"
          sideOffset={6}
          className={cn(
            'z-50 min-w-52 animate-pop-in rounded-xl border border-border bg-surface p-1 shadow-xl',
            className,
          )}
          {...props}
        />
      </DropdownMenu.Portal>
    );
  },
);

interface MenuItemProps extends ComponentPropsWithoutRef<typeof DropdownMenu.Item> {
  icon?: ReactNode;
  destructive?: boolean;
  trailing?: ReactNode;
}

export function MenuItem({ icon, destructive, trailing, className, children, ...props }: MenuItemProps) {
  return (
    <DropdownMenu.Item
      className={cn(
        'flex h-8 items-center gap-2.5 rounded-lg px-2 text-sm outline-none data-[highlighted]:bg-surface-2',
        'data-[disabled]:pointer-events-none data-[disabled]:opacity-50 [&_svg]:size-4',
        destructive ? 'text-danger' : '[&>svg:first-child]:text-muted',
        className,
      )}
      {...props}
    >
      {icon}
      <span className="flex-1">{children}</span>
      {trailing}
    </DropdownMenu.Item>
  );
}

export function MenuSeparator({ className }: { className?: string }) {
  return <DropdownMenu.Separator className={cn('my-1 h-px bg-border', className)} />;
}
