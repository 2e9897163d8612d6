import { useCallback, useLayoutEffect, useRef } from 'react';
import { currentOpener, type Opener } from './openers';

// Where the keyboard focus goes when a dialog closes. The page opens its dialogs from state, not
// from a trigger the dialog library knows of, so left alone the focus would fall on the body and
// the next Tab would start again from the sidebar.

/** Gives an element to focus, or nothing. */
export type FocusTarget = () => HTMLElement | null | undefined;

/** Focuses the first target that is still in the page and takes the focus. */
function focusFirst(targets: FocusTarget[]): boolean {
  for (const target of targets) {
    const element = target();
    if (!element?.isConnected) continue;
    element.focus();
    if (document.activeElement === element) return true;
  }
  return false;
}

/**
 * For a dialog: remembers what opened it each time it opens, and gives the handler that, once it
 * has closed, focuses that control; else the button of the menu it sat in; else what `fallback`
 * gives (a neighbour of a control that went with what the dialog removed). With `openerGone` the
 * dialog's own action is removing what opened it, which may still be in the page as the dialog
 * closes: the fallback is taken at once. Focus that something else took meanwhile is left alone.
 */
export function useFocusReturn(open: boolean, fallback?: FocusTarget, openerGone = false): (event: Event) => void {
  const opener = useRef<Opener | undefined>(undefined);
  const latestFallback = useRef(fallback);
  const gone = useRef(openerGone);
  // The one given while open: a dialog that stays mounted closed may be given none then.
  useLayoutEffect(() => {
    if (open) latestFallback.current = fallback;
    gone.current = openerGone;
  });
  useLayoutEffect(() => {
    if (open) opener.current = currentOpener();
  }, [open]);
  return useCallback((event: Event) => {
    if (document.activeElement && document.activeElement !== document.body) return;
    const from = gone.current ? undefined : opener.current;
    const returned = focusFirst([() => from?.control, () => from?.menuButton, () => latestFallback.current?.()]);
    if (returned) event.preventDefault();
  }, []);
}
