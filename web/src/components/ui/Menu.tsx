import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import {
  createContext,
  forwardRef,
  useContext,
  useRef,
  type ComponentPropsWithoutRef,
  type ReactElement,
  type ReactNode,
  type RefObject,
} from 'react';
import { cn } from '../../lib/cn';

/** How the press that mounted a menu open was made. */
export type MenuOpener = 'pointer' | 'keyboard';

interface MenuProps {
  /** The trigger button; it receives the menu's aria and event props. */
  trigger: ReactElement;
  children: ReactNode;
  /** Open at mount, for a menu mounted by the press that opens it. */
  openedBy?: MenuOpener;
}

// Radix learns that the keyboard is in use from the key presses it sees, and
// the press that mounts a menu came before it listened, so it would leave the
// focus on the menu itself. Until that first opening ends or the pointer moves
// over it, the menu passes its own focus on to its first enabled item, as
// Radix does for every later opening by key.
const MountedByKey = createContext<RefObject<boolean> | null>(null);

export function Menu({ trigger, children, openedBy }: MenuProps) {
  const mountedByKey = useRef(openedBy === 'keyboard');
  return (
    <DropdownMenu.Root
      modal={false}
      defaultOpen={openedBy !== undefined}
      onOpenChange={(open) => {
        if (!open) mountedByKey.current = false;
      }}
    >
      <DropdownMenu.Trigger asChild>{trigger}</DropdownMenu.Trigger>
      <MountedByKey.Provider value={mountedByKey}>{children}</MountedByKey.Provider>
    </DropdownMenu.Root>
  );
}

export const MenuContent = forwardRef<HTMLDivElement, ComponentPropsWithoutRef<typeof DropdownMenu.Content>>(
  function MenuContent({ className, onFocus, onPointerMove, ...props }, ref) {
    const mountedByKey = useContext(MountedByKey);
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
          onFocus={(event) => {
            onFocus?.(event);
            if (event.target !== event.currentTarget || !mountedByKey?.current) return;
            event.currentTarget.querySelector<HTMLElement>('[role^="menuitem"]:not([data-disabled])')?.focus({ preventScroll: true });
          }}
          onPointerMove={(event) => {
            onPointerMove?.(event);
            if (mountedByKey) mountedByKey.current = false;
          }}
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
