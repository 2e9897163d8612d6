import { Toaster } from 'sonner';
import { useT } from '../../i18n/useT';

/**
 * The toast region. It belongs to every modal layer: an open dialog or sheet keeps its toasts
 * usable by pointer and keyboard (see ToastsInModal), and a press on a toast is never a press
 * outside the dialog (see the modal layer in Dialog).
 */
const region: { current: HTMLElement | null } = { current: null };

export const toastRegion = (): HTMLElement | null => region.current;

export function isInToasts(target: EventTarget | null): boolean {
  return target instanceof Node && region.current?.contains(target) === true;
}

export function Toasts({ dark }: { dark: boolean }) {
  const t = useT();
  return (
    <Toaster
      ref={region}
      position="bottom-right"
      dir="ltr"
      richColors
      // The region's name is read out when the toast hotkey moves the focus there.
      containerAriaLabel={t('common.notifications')}
      closeButton
      theme={dark ? 'dark' : 'light'}
      // An open modal layer turns pointer events off on the body; the toasts sit above it.
      style={{ pointerEvents: 'auto' }}
      toastOptions={{ className: 'font-sans', closeButtonAriaLabel: t('common.close') }}
    />
  );
}
