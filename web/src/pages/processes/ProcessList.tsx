import { useCallback, useRef, type RefObject } from 'react';
import { useVirtualizer, type VirtualItem } from '@tanstack/react-virtual';
import type { ProcessInfo } from '../../api/types';
import { useT } from '../../i18n/useT';
import { cn } from '../../lib/cn';
import { processTableMinWidth } from './columns';
import { ProcessRow } from './ProcessRow';
import { processOverscan, processRowHeight } from './rows';
import { useRowFocus } from './useRowFocus';
import { useScrollTogether } from './useScrollTogether';

/**
 * The rows in the page in pid order, whatever the sort: the sort moves a row by its offset only. A
 * row moved in the page on a poll would be laid out and painted again, and its focused control
 * would lose the focus and get it back. The keyboard and assistive technology follow the order on
 * screen instead, through the arrow keys and each row's aria-rowindex.
 */
const inKeyOrder = (items: VirtualItem[]) => items.slice().sort((a, b) => Number(a.key) - Number(b.key));

interface ProcessListProps {
  rows: ProcessInfo[];
  onKill: (p: ProcessInfo) => void;
  /** The clipped table header, kept at the rows' sideways scroll and they at its. */
  header: RefObject<HTMLDivElement | null>;
}

export function ProcessList({ rows, onKill, header }: ProcessListProps) {
  const t = useT();
  const scroller = useRef<HTMLDivElement>(null);
  const focus = useRowFocus(rows, scroller, (index) => virtualizer.scrollToIndex(index, { align: 'auto' }));
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => processRowHeight,
    overscan: processOverscan,
    getItemKey: (index) => rows[index].pid,
    rangeExtractor: focus.rangeExtractor,
    // Lets React batch the scroll updates instead of rendering inside every scroll event.
    useFlushSync: false,
  });
  useScrollTogether(scroller, header);
  const items = virtualizer.getVirtualItems();
  // Translated here once: a translation in each row is a cost on every row a poll renders again.
  const terminateLabel = t('processes.terminate');
  const tabStop = focus.kept ?? virtualizer.range?.startIndex ?? 0;
  // The row whose dialog opens stays the active one, so the dialog gives the focus back to it.
  const { onOpen } = focus;
  const kill = useCallback(
    (process: ProcessInfo) => {
      onOpen(process.pid);
      onKill(process);
    },
    [onOpen, onKill],
  );
  return (
    // The rows' shared layout root: what changes in them stays inside the scroller.
    <div
      ref={scroller}
      data-testid="process-scroller"
      className="relative min-h-0 flex-1 overflow-x-auto overflow-y-scroll [contain:strict]"
      role="rowgroup"
      onFocus={focus.onFocus}
      onBlur={focus.onBlur}
      onKeyDown={focus.onKeyDown}
    >
      {/* The scroll extent comes from a blank box as tall as all rows and at least as wide as the
          table, rather than from the rows' box, so a new process count relays out and repaints no row. */}
      <div aria-hidden className={processTableMinWidth} style={{ height: virtualizer.getTotalSize() }} />
      {/* Rows hang from a box of no height: adding or removing one repaints that row only. */}
      <div className={cn('absolute inset-x-0 top-0 h-0 [contain:layout_style]', processTableMinWidth)}>
        {inKeyOrder(items).map((item) => (
          <ProcessRow
            key={item.key}
            process={rows[item.index]}
            rowIndex={item.index + 2}
            tabStop={item.index === tabStop}
            terminateLabel={terminateLabel}
            onKill={kill}
            style={{ transform: `translateY(${item.start}px)` }}
          />
        ))}
      </div>
    </div>
  );
}
