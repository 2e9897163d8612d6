import { useEffect, useState } from 'react';
import { useT } from '../../i18n/useT';
import { toastsListen } from './toast';

type Sonner = typeof import('sonner');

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

/** Its code loads after the first paint, which has no toast to show; a failed load is tried again. */
function useSonner(): Sonner | undefined {
  const [sonner, setSonner] = useState<Sonner>();
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (sonner) return;
    let gone = false;
    import('sonner').then(
      (module) => !gone && setSonner(module),
      () => {
        if (!gone) window.setTimeout(() => setAttempt((count) => count + 1), 1000);
      },
    );
    return () => {
      gone = true;
    };
  }, [sonner, attempt]);
  return sonner;
}

export function Toasts({ dark }: { dark: boolean }) {
  const t = useT();
  const sonner = useSonner();
  // After the region's own effects: it listens once it has subscribed.
  useEffect(() => {
    if (!sonner) return;
    toastsListen(sonner.toast);
    return () => toastsListen(undefined);
  }, [sonner]);
  if (!sonner) return null;
  return (
    <sonner.Toaster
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
