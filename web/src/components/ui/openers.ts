// What opened a dialog. The page opens its dialogs from state, not from a trigger the dialog
// library knows of, so the dialogs find their opener here (see focusReturn).

/** The last control outside any dialog that took the focus. */
export interface Opener {
  control: HTMLElement;
  /** For an item of a menu: the button that opened the menu, which outlives the item. */
  menuButton: HTMLElement | null;
}

let lastOpener: Opener | undefined;

export const currentOpener = (): Opener | undefined => lastOpener;

function menuButtonOf(element: Element): HTMLElement | null {
  // A menu is labelled by the button that opened it.
  const id = element.closest('[role=menu]')?.getAttribute('aria-labelledby');
  return id ? document.getElementById(id) : null;
}

function noteFocus(event: FocusEvent) {
  const target = event.target;
  if (!(target instanceof HTMLElement) || target.closest('[role=dialog]')) return;
  lastOpener = { control: target, menuButton: menuButtonOf(target) };
}

/**
 * Follows the focus for the page's life, on the focus events that happen anyway: a dialog opened
 * from a menu item mounts as the item goes, so the opener cannot be read at that moment.
 */
export function trackOpeners(): () => void {
  document.addEventListener('focusin', noteFocus);
  return () => document.removeEventListener('focusin', noteFocus);
}
