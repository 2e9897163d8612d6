import { useEffect } from 'react';
import { useFocusScopeBranch } from '@radix-ui/react-focus-scope';
import { Toaster } from 'sonner';
import { useT } from '../../i18n/useT';

/**
 * The toast region. It belongs to every modal layer: an open dialog or sheet keeps its toasts
 * usable by pointer and keyboard (see `ToastsInModal`), and a press on a toast is never a press
 * outside the dialog.
 */
const region: { current: HTMLElement | null } = { current: null };

export function isInToasts(target: EventTarget | null): boolean {
  return target instanceof Node && region.current?.contains(target) === true;
}

/**
 * Rendered inside a modal layer: its focus trap counts the toasts as its own, so the region's
 * shortcut and Tab reach them.
 */
export function ToastsInModal() {
  useFocusScopeBranch(region.current);
  return null;
}

/**
 * A toast that held the focus goes away with it (its action or close button was used): the focus
 * goes back to where it was before it entered the toasts, or to the open dialog, not to the body.
 * The region does so itself on a blur, but WebKit sends none when the focused node goes.
 */
function useFocusKeptWhenToastsGo() {
  useEffect(() => {
    const section = region.current;
    if (!section) return;
    let holding = false;
    let cameFrom: HTMLElement | null = null;
    const onFocusIn = (event: FocusEvent) => {
      holding = true;
      const from = event.relatedTarget;
      if (!section.contains(from as Node | null)) cameFrom = from instanceof HTMLElement ? from : null;
    };
    const onFocusOut = (event: FocusEvent) => {
      if (!section.contains(event.relatedTarget as Node | null)) holding = false;
    };
    // Toasts come and go seldom; nothing is read unless the focus was in one of them.
    const observer = new MutationObserver(() => {
      if (!holding || (document.activeElement && document.activeElement !== document.body)) return;
      holding = false;
      const back = cameFrom?.isConnected ? cameFrom : document.querySelector<HTMLElement>('[role=dialog]');
      back?.focus();
    });
    section.addEventListener('focusin', onFocusIn);
    section.addEventListener('focusout', onFocusOut);
    observer.observe(section, { childList: true, subtree: true });
    return () => {
      section.removeEventListener('focusin', onFocusIn);
      section.removeEventListener('focusout', onFocusOut);
      observer.disconnect();
    };
  }, []);
}

export function Toasts({ dark }: { dark: boolean }) {
  const t = useT();
  useFocusKeptWhenToastsGo();
  return (
    <Toaster
      ref={region}
      position="bottom-right"
      dir="ltr"
      richColors
      closeButton
      theme={dark ? 'dark' : 'light'}
      // An open modal layer turns pointer events off on the body; the toasts sit above it.
      style={{ pointerEvents: 'auto' }}
      toastOptions={{ className: 'font-sans', closeButtonAriaLabel: t('common.close') }}
    />
  );
}
