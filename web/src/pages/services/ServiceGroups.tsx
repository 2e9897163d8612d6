import { useCallback, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { Star } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { categoryIcons } from '../../components/service-icon/icons';
import { Glide } from '../../components/ui/Glide';
import { cardHeightRem, columnsFor, gridLayout, type GridSlot } from './gridLayout';
import type { ServiceGroup } from './model';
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

export function ServiceGroups(props: ServiceGroupsProps) {
  const count = props.groups.reduce((n, g) => n + g.services.length, 0);
  return count > windowingThreshold ? <WindowedGroups {...props} /> : <PlainGroups {...props} />;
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

function Cards({ services, props }: { services: ServiceGroup['services']; props: ServiceGroupsProps }) {
  return services.map((service) => (
    <ServiceCard
      key={service.name}
      service={service}
      favorite={props.favorites.has(service.name)}
      entering={props.entering.has(service.name)}
      onToggleFavorite={props.onToggleFavorite}
      onOpenDetails={props.onOpenDetails}
    />
  ));
}

function PlainGroups(props: ServiceGroupsProps) {
  const { groups } = props;
  const order = useMemo(() => groups.map((g) => `${g.key}:${g.services.map((s) => s.name).join(',')}`).join(';'), [groups]);
  return (
    <Glide itemKey="unit" order={order} className="flex flex-col gap-8">
      {groups.map((group) => (
        <section key={group.key} aria-labelledby={headingId(group)}>
          <GroupHeading group={group} />
          <ServiceGrid>
            <Cards services={group.services} props={props} />
          </ServiceGrid>
        </section>
      ))}
    </Glide>
  );
}

const mainElement = () => document.getElementById('main');

interface GridBox {
  columns: number;
  remPx: number;
  /** The grid's offset inside the scrolling main area. */
  scrollMargin: number;
}

/**
 * Measures the grid once it is in the page and whenever its width or the
 * content above it changes; until then the grid renders no rows, so the rows
 * are built once, for the right column count.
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
      setBox((old) =>
        old?.columns === columns && old.remPx === remPx && old.scrollMargin === scrollMargin ? old : { columns, remPx, scrollMargin },
      );
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    // The suggestion banner above the grid comes and goes.
    if (element.parentElement) observer.observe(element.parentElement);
    return () => observer.disconnect();
  }, [container]);
  return box;
}

type CardSlot = Extract<GridSlot, { kind: 'cards' }>;

function WindowedGroups(props: ServiceGroupsProps) {
  const container = useRef<HTMLDivElement>(null);
  const box = useGridBox(container);
  const columns = box?.columns ?? 1;
  const remPx = box?.remPx ?? 16;
  const layout = useMemo(() => (box ? gridLayout(props.groups, columns, remPx) : undefined), [box, props.groups, columns, remPx]);
  const slots = layout?.slots;

  // A new layout gets new keys, so the virtualizer drops its old offsets.
  const getItemKey = useCallback((index: number) => (slots ? `${slots[index].key}@${slots[index].start}` : index), [slots]);
  const virtualizer = useVirtualizer({
    count: slots?.length ?? 0,
    getScrollElement: mainElement,
    estimateSize: (index) => slots?.[index].size ?? 0,
    getItemKey,
    overscan: overscanRows,
    scrollMargin: box?.scrollMargin ?? 0,
    useFlushSync: false,
  });
  const shown = virtualizer
    .getVirtualItems()
    .map((item) => slots?.[item.index])
    .filter((slot): slot is CardSlot => slot?.kind === 'cards');
  const cardHeight = cardHeightRem * remPx;

  return (
    <div ref={container} className="relative" style={{ height: layout?.total }}>
      {layout?.sections.map((section) => (
        <section
          key={section.key}
          aria-labelledby={headingId(section.group)}
          className="absolute inset-x-0"
          style={{ top: section.top, height: section.height }}
        >
          <GroupHeading group={section.group} />
          {shown
            .filter((slot) => slot.key === section.key)
            .map((slot) => (
              <div
                key={slot.from}
                className="absolute inset-x-0 grid gap-4"
                style={{ top: slot.start - section.top, height: cardHeight, gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}
              >
                <Cards services={slot.group.services.slice(slot.from, slot.from + columns)} props={props} />
              </div>
            ))}
        </section>
      ))}
    </div>
  );
}
