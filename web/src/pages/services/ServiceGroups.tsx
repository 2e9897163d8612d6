import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type RefObject } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { Star } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { categoryIcons } from '../../components/service-icon/icons';
import { Glide } from '../../components/ui/Glide';
import { cardHeightRem, cardsInView, columnsFor, gridSlots, keptUnits, type PlacedCard } from './gridLayout';
import type { GroupKey, ServiceGroup } from './model';
import { ServiceCard, ServiceGrid } from './ServiceCard';

// Up to this many cards the grid is rendered whole, and cards glide to their
// new places; past it only the rows near the view exist, so a machine with
// hundreds of units still opens the page at once.
export const windowingThreshold = 120;

/** Card rows kept above and below the view: each is 12rem high. */
const overscanRows = 1;

interface ServiceGroupsProps {
  groups: ServiceGroup[];
  favorites: ReadonlySet<string>;
  /** Units that have just joined the list; only their cards play the entry animation. */
  entering: ReadonlySet<string>;
  onToggleFavorite: (unit: string) => void;
  onOpenDetails: (unit: string) => void;
}

const headingId = (group: ServiceGroup) => `group-${group.key}`;

function GroupHeading({ group }: { group: ServiceGroup }) {
  const { t } = useTranslation();
  const Icon = group.key === 'favorites' ? Star : categoryIcons[group.key];
  return (
    <h2 id={headingId(group)} className="mb-3 flex items-center gap-2 text-xs font-semibold tracking-wider text-muted uppercase">
      <Icon className="size-3.5" />
      {t(`category.${group.key}`)}
      <span className="rounded-full bg-surface-2 px-1.5 text-[11px] tabular-nums">{group.services.length}</span>
    </h2>
  );
}

function Cards({ cards, props }: { cards: PlacedCard[]; props: ServiceGroupsProps }) {
  return cards.map(({ service, row, column }) => (
    <ServiceCard
      key={service.name}
      service={service}
      row={row}
      column={column}
      favorite={props.favorites.has(service.name)}
      entering={props.entering.has(service.name)}
      onToggleFavorite={props.onToggleFavorite}
      onOpenDetails={props.onOpenDetails}
    />
  ));
}

const mainElement = () => document.getElementById('main');

const noUnits: ReadonlySet<string> = new Set();

interface GridBox {
  columns: number;
  remPx: number;
  /** The grid's offset inside the scrolling main area. */
  scrollMargin: number;
  /** The main area's visible size. */
  view: { width: number; height: number };
}

/**
 * Measures the grid once it is in the page and whenever its width, the
 * content above it or the main area changes. It is measured whole as well as
 * windowed, so a grid that turns windowed has its rows from its first render.
 */
function useGridBox(container: RefObject<HTMLDivElement | null>): GridBox | undefined {
  const [box, setBox] = useState<GridBox>();
  useLayoutEffect(() => {
    const element = container.current;
    const scroller = mainElement();
    if (!element || !scroller) return;
    const measure = () => {
      const remPx = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
      const columns = columnsFor(element.clientWidth, remPx);
      const scrollMargin = element.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      const view = { width: scroller.clientWidth, height: scroller.clientHeight };
      setBox((old) =>
        old?.columns === columns &&
        old.remPx === remPx &&
        old.scrollMargin === scrollMargin &&
        old.view.width === view.width &&
        old.view.height === view.height
          ? old
          : { columns, remPx, scrollMargin, view },
      );
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    // The suggestion banner above the grid comes and goes.
    if (element.parentElement) observer.observe(element.parentElement);
    observer.observe(scroller);
    return () => observer.disconnect();
  }, [container]);
  return box;
}

/** The first card index of each group's rows in or near the view; none until the grid is measured. */
function useRowsInView(groups: ServiceGroup[], box: GridBox | undefined): ReadonlyMap<GroupKey, number[]> | undefined {
  const columns = box?.columns;
  const remPx = box?.remPx;
  const slots = useMemo(
    () => (columns === undefined || remPx === undefined ? [] : gridSlots(groups, columns, remPx)),
    [groups, columns, remPx],
  );
  // A new layout gets new keys, so the virtualizer drops its old offsets.
  const getItemKey = useCallback((index: number) => `${slots[index].key}@${slots[index].start}`, [slots]);
  const virtualizer = useVirtualizer({
    enabled: box !== undefined,
    count: slots.length,
    getScrollElement: mainElement,
    estimateSize: (index) => slots[index].size,
    getItemKey,
    overscan: overscanRows,
    scrollMargin: box?.scrollMargin ?? 0,
    // Where the view is before the virtualizer has observed it, so the first
    // render already has the rows in view, not those at the top.
    initialRect: box?.view,
    initialOffset: () => mainElement()?.scrollTop ?? 0,
    useFlushSync: false,
  });
  if (!box) return undefined;
  const rows = new Map<GroupKey, number[]>();
  for (const item of virtualizer.getVirtualItems()) {
    const slot = slots[item.index];
    if (slot.kind === 'cards') rows.set(slot.key, [...(rows.get(slot.key) ?? []), slot.from]);
  }
  return rows;
}

/** The unit whose card, or whose card's menu, holds the element: the menu is portalled and names its unit itself. */
const cardUnit = (target: EventTarget | null) =>
  target instanceof Element ? (target.closest<HTMLElement>('[data-unit]')?.dataset.unit ?? undefined) : undefined;

/**
 * Scrolls the main area the least that shows the card whole between the
 * page's sticky header and the area's bottom edge; a card taller than that
 * space shows its focused control. The browser alone would only bring the
 * control into view, maybe under the header.
 */
function reveal(card: Element, control: Element) {
  const scroller = mainElement();
  if (!scroller) return;
  const area = scroller.getBoundingClientRect();
  const top = scroller.querySelector('header')?.getBoundingClientRect().bottom ?? area.top;
  // Where the card is laid out: a card that has just moved may still be gliding from its old place.
  const transform = getComputedStyle(card).transform;
  const shift = transform === 'none' ? 0 : new DOMMatrixReadOnly(transform).m42;
  const cardBox = card.getBoundingClientRect();
  const fits = cardBox.height <= area.bottom - top;
  const shown = fits ? cardBox : control.getBoundingClientRect();
  const box = { top: shown.top - shift, bottom: shown.bottom - shift };
  if (box.top < top) scroller.scrollTop -= top - box.top;
  else if (box.bottom > area.bottom) scroller.scrollTop += box.bottom - area.bottom;
}

/**
 * The unit whose card, or its open menu, holds the keyboard focus. The
 * windowed grid keeps that card, and those Tab reaches from it, while they
 * are out of view: unmounting it would drop the focus on the page. A card
 * that the keyboard reaches is scrolled whole into view.
 */
function useFocusedUnit() {
  const [unit, setUnit] = useState<string>();
  const onFocus = useCallback((event: FocusEvent) => {
    setUnit(cardUnit(event.target));
    const card = event.target.closest('article');
    if (card && event.target.matches(':focus-visible')) reveal(card, event.target);
  }, []);
  // Where the focus goes: from a card's trigger into its menu and back, the card stays kept
  // throughout. A window sent to the background keeps its focus where it was, and so the card.
  const onBlur = useCallback((event: FocusEvent) => {
    if (event.relatedTarget === null && !document.hasFocus()) return;
    setUnit(cardUnit(event.relatedTarget));
  }, []);
  return { unit, onFocus, onBlur };
}

/**
 * Whether the focus is in the page after the grid (a toast): Shift+Tab from
 * there enters the grid at the list's last card. One listener for the page,
 * none per card.
 */
function useFocusAfter(container: RefObject<HTMLElement | null>): boolean {
  const [after, setAfter] = useState(false);
  useEffect(() => {
    const onFocusIn = (event: globalThis.FocusEvent) => {
      const grid = container.current;
      const target = event.target;
      setAfter(
        grid !== null &&
          target instanceof Node &&
          !grid.contains(target) &&
          (grid.compareDocumentPosition(target) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0,
      );
    };
    document.addEventListener('focusin', onFocusIn);
    return () => document.removeEventListener('focusin', onFocusIn);
  }, [container]);
  return after;
}

/**
 * The card groups. Whole or windowed, the page holds the same sections, grids
 * and cards, so a list that crosses the threshold keeps every card that stays
 * and the focus in it; windowed, each card is placed in its group's grid by
 * row and column, and the grid has all its rows, so the page keeps its height.
 */
export function ServiceGroups(props: ServiceGroupsProps) {
  const { groups } = props;
  const container = useRef<HTMLDivElement>(null);
  const box = useGridBox(container);
  const windowed = groups.reduce((n, g) => n + g.services.length, 0) > windowingThreshold;
  const rowsInView = useRowsInView(groups, windowed ? box : undefined);
  const focused = useFocusedUnit();
  const focusAfter = useFocusAfter(container);
  const kept = useMemo(
    () => (windowed ? keptUnits(groups, focused.unit, focusAfter) : noUnits),
    [windowed, groups, focused.unit, focusAfter],
  );
  const order = useMemo(() => groups.map((g) => `${g.key}:${g.services.map((s) => s.name).join(',')}`).join(';'), [groups]);

  const placed = (group: ServiceGroup): PlacedCard[] =>
    rowsInView && box
      ? cardsInView(group, box.columns, rowsInView.get(group.key) ?? [], kept)
      : group.services.map((service) => ({ service }));
  const gridStyle = (group: ServiceGroup) =>
    rowsInView && box
      ? {
          gridTemplateColumns: `repeat(${box.columns}, minmax(0, 1fr))`,
          gridTemplateRows: `repeat(${Math.ceil(group.services.length / box.columns)}, ${cardHeightRem}rem)`,
        }
      : undefined;

  return (
    <div ref={container} onFocus={focused.onFocus} onBlur={focused.onBlur}>
      {/* Windowed, nothing is shown until the grid is measured: it is, before the first paint. */}
      {(!windowed || rowsInView) && (
        <Glide itemKey="unit" order={windowed ? '' : order} className="flex flex-col gap-8">
          {groups.map((group) => (
            <section key={group.key} aria-labelledby={headingId(group)}>
              <GroupHeading group={group} />
              <ServiceGrid style={gridStyle(group)}>
                <Cards cards={placed(group)} props={props} />
              </ServiceGrid>
            </section>
          ))}
        </Glide>
      )}
    </div>
  );
}
