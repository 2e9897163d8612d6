import { useCallback, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type KeyboardEvent, type RefObject } from 'react';
import { defaultRangeExtractor, type Range } from '@tanstack/react-virtual';
import type { ProcessInfo } from '../../api/types';
import { keptRow, rowForKey } from './rowFocus';
import { processRowHeight } from './rows';

/**
 * Focuses a row's control and brings its row into view in every area that scrolls it: the list
 * itself is already scrolled to it, but at a low window the page around the list scrolls too.
 */
function focusInView(control: HTMLElement) {
  control.focus({ preventScroll: true });
  control.closest('[data-pid]')?.scrollIntoView({ block: 'nearest' });
}

/**
 * The process list's keyboard pattern: the rows' controls are one tab stop, and the arrow, page,
 * Home and End keys move between rows in the order on screen. The rows stay in the page in a fixed
 * order whatever the sort (see ProcessList), so a control that holds the focus keeps it while polls
 * move its row.
 *
 * The active row, the one whose control takes the tab stop, is the last one focused or opened; it
 * stays mounted wherever the list is scrolled or sorted, so the focus, or a dialog giving the focus
 * back, finds the same node. When its process leaves, the row now standing in its place takes over,
 * and the focus too if it was there. Before any row was active, the first row in view has the stop.
 */
export function useRowFocus(
  rows: readonly ProcessInfo[],
  scroller: RefObject<HTMLElement | null>,
  reveal: (index: number) => void,
) {
  const [activePid, setActivePid] = useState<number>();
  const lastIndex = useRef(0);
  // Not recomputed on the many scroll renders; the last place only counts once the rows changed.
  const kept = useMemo(() => keptRow(rows, activePid, lastIndex.current), [rows, activePid]);
  // The row control that holds the focus, and a row to focus once it is mounted.
  const held = useRef<Element>(undefined);
  const pending = useRef<number>(undefined);

  const controlOf = useCallback(
    (pid: number) => scroller.current?.querySelector<HTMLElement>(`[data-pid="${pid}"] button`) ?? null,
    [scroller],
  );

  useLayoutEffect(() => {
    if (kept !== undefined) {
      lastIndex.current = kept;
      if (rows[kept].pid !== activePid) setActivePid(rows[kept].pid);
    }
    const lost = held.current;
    if (lost && !lost.isConnected) {
      held.current = undefined;
      const now = document.activeElement;
      if (kept !== undefined && (now === null || now === document.body)) controlOf(rows[kept].pid)?.focus({ preventScroll: true });
    }
    const waiting = pending.current === undefined ? null : controlOf(pending.current);
    if (waiting) {
      pending.current = undefined;
      focusInView(waiting);
    }
  });

  // The list goes with its last row (its process ended, or a search now matches none): a row
  // control that held the focus hands it to the page's search field rather than to the body.
  useLayoutEffect(
    () => () => {
      const list = scroller.current;
      if (!list?.contains(document.activeElement)) return;
      const search = list.closest('main')?.querySelector<HTMLElement>('input[type=search]');
      queueMicrotask(() => {
        const now = document.activeElement;
        if (search?.isConnected && (now === null || now === document.body)) search.focus();
      });
    },
    [scroller],
  );

  const rangeExtractor = useCallback(
    (range: Range) => {
      const indexes = defaultRangeExtractor(range);
      if (kept !== undefined && kept < range.count && !indexes.includes(kept)) indexes.push(kept);
      return indexes;
    },
    [kept],
  );

  const onFocus = useCallback((event: FocusEvent<HTMLElement>) => {
    const row = event.target.closest<HTMLElement>('[data-pid]');
    if (!row) return;
    held.current = event.target;
    setActivePid(Number(row.dataset.pid));
  }, []);

  const onBlur = useCallback(
    (event: FocusEvent<HTMLElement>) => {
      if (event.relatedTarget instanceof Node && scroller.current?.contains(event.relatedTarget)) return;
      // A control taken out of the page with its row reports a blur too; only one still in the page
      // gave the focus away. The row's removal is seen after the commit that made it.
      const left = event.target;
      queueMicrotask(() => {
        if (held.current === left && left.isConnected) held.current = undefined;
      });
    },
    [scroller],
  );

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.altKey || event.metaKey || event.shiftKey || !scroller.current) return;
    const row = (event.target as Element).closest<HTMLElement>('[data-pid]');
    const index = row ? rows.findIndex((p) => p.pid === Number(row.dataset.pid)) : -1;
    if (index < 0) return;
    const page = Math.max(1, Math.floor(scroller.current.clientHeight / processRowHeight) - 1);
    const to = rowForKey(event.key, index, rows.length, page);
    if (to === undefined) return;
    event.preventDefault();
    reveal(to);
    const pid = rows[to].pid;
    const control = controlOf(pid);
    if (control) {
      focusInView(control);
    } else {
      pending.current = pid;
      setActivePid(pid);
    }
  };

  return { kept, rangeExtractor, onFocus, onBlur, onKeyDown, onOpen: setActivePid };
}
