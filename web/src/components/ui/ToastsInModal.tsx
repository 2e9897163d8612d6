import { useEffect, type RefObject } from 'react';
import { useFocusScopeBranch } from '@radix-ui/react-focus-scope';
import { toastRegion } from './Toasts';

/**
 * A toast that held the focus goes away with it (its action or close button was used): the focus
 * goes back to where it was before it entered the toasts, or to the layer, not to the body. The
 * region does so itself on a blur, but WebKit sends none when the focused node goes.
 */
function useFocusKeptWhenToastsGo(region: HTMLElement | null, layer: RefObject<HTMLElement | null>) {
  useEffect(() => {
    if (!region) return;
    let holding = false;
    let cameFrom: HTMLElement | null = null;
    const onFocusIn = (event: FocusEvent) => {
      holding = true;
      const from = event.relatedTarget;
      if (!region.contains(from as Node | null)) cameFrom = from instanceof HTMLElement ? from : null;
    };
    const onFocusOut = (event: FocusEvent) => {
      if (!region.contains(event.relatedTarget as Node | null)) holding = false;
    };
    // Toasts come and go seldom; nothing is read unless the focus was in one of them.
    const observer = new MutationObserver(() => {
      if (!holding || (document.activeElement && document.activeElement !== document.body)) return;
      holding = false;
      (cameFrom?.isConnected ? cameFrom : layer.current)?.focus();
    });
    region.addEventListener('focusin', onFocusIn);
    region.addEventListener('focusout', onFocusOut);
    observer.observe(region, { childList: true, subtree: true });
    return () => {
      region.removeEventListener('focusin', onFocusIn);
      region.removeEventListener('focusout', onFocusOut);
      observer.disconnect();
    };
  }, [region, layer]);
}

/**
 * Rendered inside a modal layer, whose content is `layer`: its focus trap counts the toasts as its
 * own, so the region's shortcut and Tab reach them, and a used toast gives the focus back.
 */
export function ToastsInModal({ layer }: { layer: RefObject<HTMLElement | null> }) {
  const region = toastRegion();
  useFocusScopeBranch(region);
  useFocusKeptWhenToastsGo(region, layer);
  return null;
}
