import * as DialogPrimitive from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { forwardRef, useRef, type ComponentPropsWithoutRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { cn } from '../../lib/cn';
import { Button } from './Button';
import { useFocusReturn, type FocusTarget } from './focusReturn';
import { isInToasts } from './Toasts';
import { ToastsInModal } from './ToastsInModal';

export const DialogOverlay = forwardRef<HTMLDivElement, ComponentPropsWithoutRef<typeof DialogPrimitive.Overlay>>(
  function DialogOverlay({ className, ...props }, ref) {
    return (
      <DialogPrimitive.Overlay
        ref={ref}
        className={cn('fixed inset-0 z-40 animate-fade-in bg-black/45', className)}
        {...props}
      />
    );
  },
);

function CloseButton({ className }: { className?: string }) {
  const { t } = useTranslation();
  return (
    <DialogPrimitive.Close asChild>
      <Button variant="ghost" size="icon-sm" aria-label={t('common.close')} className={className}>
        <X />
      </Button>
    </DialogPrimitive.Close>
  );
}

interface LayerProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /**
   * Where the focus goes on closing when the control that opened the layer, and the button of
   * the menu that control sat in, are gone.
   */
  fallbackFocus?: FocusTarget;
  /** The layer closes because its action removes what opened it: the focus goes to `fallbackFocus`. */
  openerGone?: boolean;
}

/**
 * What a dialog and a sheet share as modal layers: the focus goes back to what opened them, and
 * the toasts above them stay usable. A press on a toast is not a press outside the layer, and
 * Escape in the toasts only leaves them, for the place in the layer the focus came from.
 */
function useModalLayer({ open, fallbackFocus, openerGone }: LayerProps) {
  const content = useRef<HTMLDivElement>(null);
  const onCloseAutoFocus = useFocusReturn(open, fallbackFocus, openerGone);
  return {
    ref: content,
    onCloseAutoFocus,
    onPointerDownOutside: (event: Event) => {
      if (isInToasts(event.target)) event.preventDefault();
    },
    onEscapeKeyDown: (event: KeyboardEvent) => {
      if (!isInToasts(event.target)) return;
      event.preventDefault();
      // The toast region gives the focus back to where it came from as it loses it.
      (event.target as HTMLElement).blur();
      if (!content.current?.contains(document.activeElement)) content.current?.focus();
    },
  };
}

interface DialogProps extends LayerProps {
  title: ReactNode;
  description?: ReactNode;
  footer?: ReactNode;
  children?: ReactNode;
  className?: string;
  onOpenAutoFocus?: (event: Event) => void;
}

export function Dialog({
  open,
  onOpenChange,
  fallbackFocus,
  openerGone,
  title,
  description,
  footer,
  children,
  className,
  onOpenAutoFocus,
}: DialogProps) {
  const layer = useModalLayer({ open, onOpenChange, fallbackFocus, openerGone });
  return (
    <DialogPrimitive.Root open={open} onOpenChange={onOpenChange}>
      <DialogPrimitive.Portal>
        <DialogOverlay />
        <DialogPrimitive.Content
          {...layer}
          onOpenAutoFocus={onOpenAutoFocus}
          {...(description === undefined ? { 'aria-describedby': undefined } : {})}
          className={cn(
            'fixed top-1/2 left-1/2 z-50 flex max-h-[85vh] w-[min(92vw,34rem)] -translate-x-1/2 -translate-y-1/2 flex-col',
            'animate-pop-in rounded-2xl border border-border bg-surface shadow-2xl',
            className,
          )}
        >
          <div className="flex items-start justify-between gap-4 px-5 pt-5 pb-3">
            <div className="min-w-0">
              <DialogPrimitive.Title className="text-lg font-semibold">{title}</DialogPrimitive.Title>
              {description !== undefined && (
                <DialogPrimitive.Description className="mt-1 text-sm text-muted">{description}</DialogPrimitive.Description>
              )}
            </div>
            <CloseButton className="-mt-1 -mr-2" />
          </div>
          {children && <div className="min-h-0 flex-1 overflow-y-auto px-5 pb-2">{children}</div>}
          {footer && <div className="flex justify-end gap-2 px-5 pt-3 pb-5">{footer}</div>}
          <ToastsInModal layer={layer.ref} />
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}

interface SheetProps extends LayerProps {
  title: string;
  children?: ReactNode;
  className?: string;
}

export function Sheet({ open, onOpenChange, fallbackFocus, title, children, className }: SheetProps) {
  const layer = useModalLayer({ open, onOpenChange, fallbackFocus });
  return (
    <DialogPrimitive.Root open={open} onOpenChange={onOpenChange}>
      <DialogPrimitive.Portal>
        <DialogOverlay />
        <DialogPrimitive.Content
          {...layer}
          aria-describedby={undefined}
          className={cn(
            'fixed top-2 right-2 bottom-2 z-50 flex w-[min(94vw,32rem)] flex-col overflow-hidden',
            'animate-sheet-in rounded-2xl border border-border bg-surface shadow-2xl',
            className,
          )}
        >
          <DialogPrimitive.Title className="sr-only">{title}</DialogPrimitive.Title>
          <CloseButton className="absolute top-3 right-3 z-10" />
          <div className="min-h-0 flex-1 overflow-y-auto">{children}</div>
          <ToastsInModal layer={layer.ref} />
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
