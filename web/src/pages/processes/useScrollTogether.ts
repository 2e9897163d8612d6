import { useLayoutEffect, type RefObject } from 'react';

/**
 * Keeps the rows and the clipped table header at the same sideways scroll, whichever of them moved:
 * the rows scrolled by the user, or the header scrolled by the browser to show a header cell that
 * took the focus. A value one of them was given by the other is not sent back when its scroll event
 * comes, so a later step of the other is never undone; a scroll up or down writes nothing. The rows
 * start where the header is, since the header outlives them (a search that empties the list).
 */
export function useScrollTogether(rows: RefObject<HTMLElement | null>, header: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const list = rows.current;
    const head = header.current;
    if (!list || !head) return;
    const given = new Map<Element, number>();
    const follow = (from: HTMLElement, to: HTMLElement) => () => {
      const left = from.scrollLeft;
      const echo = given.get(from) === left;
      given.delete(from);
      const before = to.scrollLeft;
      if (echo || before === left) return;
      to.scrollLeft = left;
      // What it took, which its own scroll event will then report; nothing when it could not move.
      if (to.scrollLeft !== before) given.set(to, to.scrollLeft);
    };
    const headerFollows = follow(list, head);
    const rowsFollow = follow(head, list);
    rowsFollow();
    list.addEventListener('scroll', headerFollows, { passive: true });
    head.addEventListener('scroll', rowsFollow, { passive: true });
    return () => {
      list.removeEventListener('scroll', headerFollows);
      head.removeEventListener('scroll', rowsFollow);
    };
  }, [rows, header]);
}
