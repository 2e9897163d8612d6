import { useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { Star } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { categoryIcons } from '../../components/service-icon/icons';
import type { ServiceGroup } from './model';
import { ServiceCard, ServiceGrid } from './ServiceCard';

// Up to this many cards the grid is rendered whole, with the glide animation;
// past it only the rows near the view exist, so a machine with hundreds of
// units still opens the page at once.
export const windowingThreshold = 120;

const cardMinWidth = 280; // 17.5rem
const gridGap = 16;

interface ServiceGroupsProps {
  groups: ServiceGroup[];
  favorites: ReadonlySet<string>;
  onToggleFavorite: (unit: string) => void;
  onOpenDetails: (unit: string) => void;
}

export function ServiceGroups(props: ServiceGroupsProps) {
  const count = props.groups.reduce((n, g) => n + g.services.length, 0);
  return count > windowingThreshold ? <WindowedGroups {...props} /> : <PlainGroups {...props} />;
}

function GroupHeading({ group }: { group: ServiceGroup }) {
  const { t } = useTranslation();
  const Icon = group.key === 'favorites' ? Star : categoryIcons[group.key];
  return (
    <h2 id={`group-${group.key}`} className="mb-3 flex items-center gap-2 text-xs font-semibold tracking-wider text-muted uppercase">
      <Icon className="size-3.5" />
      {t(`category.${group.key}`)}
      <span className="rounded-full bg-surface-2 px-1.5 text-[11px] tabular-nums">{group.services.length}</span>
    </h2>
  );
}

function PlainGroups({ groups, favorites, onToggleFavorite, onOpenDetails }: ServiceGroupsProps) {
  return (
    <div className="flex flex-col gap-8">
      {groups.map((group) => (
        <section key={group.key} aria-labelledby={`group-${group.key}`}>
          <GroupHeading group={group} />
          <ServiceGrid>
            {group.services.map((service) => (
              <ServiceCard
                key={service.name}
                service={service}
                favorite={favorites.has(service.name)}
                onToggleFavorite={onToggleFavorite}
                onOpenDetails={onOpenDetails}
              />
            ))}
          </ServiceGrid>
        </section>
      ))}
    </div>
  );
}

export type GridRow =
  | { kind: 'heading'; group: ServiceGroup; first: boolean }
  | { kind: 'cards'; group: ServiceGroup; from: number };

/** Flattens the groups into heading rows and rows of at most `columns` cards. */
export function gridRows(groups: readonly ServiceGroup[], columns: number): GridRow[] {
  const rows: GridRow[] = [];
  groups.forEach((group, index) => {
    rows.push({ kind: 'heading', group, first: index === 0 });
    for (let from = 0; from < group.services.length; from += columns) rows.push({ kind: 'cards', group, from });
  });
  return rows;
}

function useColumns(ref: RefObject<HTMLDivElement | null>): number {
  const [columns, setColumns] = useState(1);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const update = () => setColumns(Math.max(1, Math.floor((element.clientWidth + gridGap) / (cardMinWidth + gridGap))));
    update();
    const observer = new ResizeObserver(update);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return columns;
}

function WindowedGroups({ groups, favorites, onToggleFavorite, onOpenDetails }: ServiceGroupsProps) {
  const container = useRef<HTMLDivElement>(null);
  const columns = useColumns(container);
  const [scrollMargin, setScrollMargin] = useState(0);
  const rows = useMemo(() => gridRows(groups, columns), [groups, columns]);

  const main = () => document.getElementById('main');
  useLayoutEffect(() => {
    const scroller = main();
    if (!container.current || !scroller) return;
    const top = container.current.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    setScrollMargin(top);
  });

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: main,
    estimateSize: (i) => (rows[i].kind === 'heading' ? (rows[i].first ? 28 : 60) : 192),
    overscan: 4,
    scrollMargin,
  });

  return (
    <div ref={container} className="relative" style={{ height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((item) => {
        const row = rows[item.index];
        return (
          <div
            key={item.key}
            data-index={item.index}
            ref={virtualizer.measureElement}
            className="absolute inset-x-0 top-0"
            style={{ transform: `translateY(${item.start - scrollMargin}px)` }}
          >
            {row.kind === 'heading' ? (
              <div className={row.first ? undefined : 'pt-8'}>
                <GroupHeading group={row.group} />
              </div>
            ) : (
              <div className="grid gap-4 pb-4" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
                {row.group.services.slice(row.from, row.from + columns).map((service) => (
                  <ServiceCard
                    key={service.name}
                    service={service}
                    favorite={favorites.has(service.name)}
                    onToggleFavorite={onToggleFavorite}
                    onOpenDetails={onOpenDetails}
                    animateLayout={false}
                  />
                ))}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
