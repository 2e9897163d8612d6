// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { useFocusReturn } from './focusReturn';
import { trackOpeners } from './openers';

/**
 * The page around a dialog: a "Nuevo" button, and a card whose menu button opened a menu with a
 * "Borrar" item, labelled by that button as a menu is.
 */
function page() {
  document.body.innerHTML = `
    <button id="new">Nuevo</button>
    <article><button id="menu-button">Más</button></article>
    <div role="menu" aria-labelledby="menu-button"><div role="menuitem" tabindex="-1" id="item">Borrar</div></div>
    <div role="dialog"><button id="inside">Cancelar</button></div>`;
  return (id: string) => document.getElementById(id)!;
}

let returnFocus: (event: Event) => void;
function Dialog({ open, fallback }: { open: boolean; fallback?: () => HTMLElement | null }) {
  returnFocus = useFocusReturn(open, fallback);
  return null;
}

let untrack: () => void;
beforeEach(() => {
  untrack = trackOpeners();
});
afterEach(() => {
  untrack();
  cleanup();
});

type ById = (id: string) => HTMLElement;

/**
 * Focuses the opener (and then whatever `before` focuses), opens the dialog, runs `meanwhile`,
 * closes it as the dialog library does (its content leaves the page, then the close handler
 * runs): what has the focus then, and whether the library's own return was prevented.
 */
function openAndClose(opener: string, { before, meanwhile }: { before?: (byId: ById) => void; meanwhile?: (byId: ById) => void }) {
  const byId = page();
  byId(opener).focus();
  before?.(byId);
  const { rerender } = render(<Dialog open fallback={() => byId('new')} />);
  byId('inside').focus();
  meanwhile?.(byId);
  // A dialog that stays mounted closed is given no fallback then.
  rerender(<Dialog open={false} />);
  byId('inside').closest('[role=dialog]')!.remove();
  const event = new Event('close', { cancelable: true });
  returnFocus(event);
  return { focused: document.activeElement?.id || document.activeElement?.tagName, prevented: event.defaultPrevented };
}

const dropMenu = (byId: ById) => byId('item').closest('[role=menu]')!.remove();

describe('useFocusReturn', () => {
  it.each([
    ['the opener while it is there', 'menu-button', {}, 'menu-button'],
    ['the menu button when the opener was an item gone with its menu', 'item', { meanwhile: dropMenu }, 'menu-button'],
    [
      'the fallback given while open once the card went too',
      'item',
      { meanwhile: (byId: ById) => (dropMenu(byId), byId('menu-button').closest('article')!.remove()) },
      'new',
    ],
    // Focus inside another dialog does not make an opener.
    ['the last control outside any dialog', 'menu-button', { before: (byId: ById) => byId('inside').focus() }, 'menu-button'],
  ])('gives the focus back to %s', (_, opener, steps, expected) => {
    expect(openAndClose(opener, steps)).toEqual({ focused: expected, prevented: true });
  });

  it('leaves alone a focus that something else took meanwhile', () => {
    expect(openAndClose('menu-button', { meanwhile: (byId) => byId('new').focus() })).toEqual({ focused: 'new', prevented: false });
  });
});
