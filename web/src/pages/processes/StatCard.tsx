import type { ReactNode } from 'react';
import { Skeleton } from '../../components/ui/Skeleton';
import { cn } from '../../lib/cn';
import { useBarGlide } from './bars';
import { CardShadow } from './CardShadow';

interface StatCardProps {
  icon: ReactNode;
  label: string;
  value: string | undefined;
  percent?: number;
}

/**
 * The three cards: in a row or in one column by the width the page has (the sidebar narrows it, so
 * the window's width says little). Each figure needs room for the widest one, two sizes of four
 * digits and a unit ("1023 MB / 1023 GB", under 10rem of semibold figures), beside 2.125rem of
 * padding and border and, while a card has room for it, the glyph's 3.25rem tile: three cards
 * in a row from 38rem, their tiles from 47.75rem; one column with tiles from 15.5rem. In rem, so
 * larger text moves every bound with it.
 */
export function StatCards({ children }: { children: ReactNode }) {
  return (
    <div className="@container">
      <div className="grid grid-cols-1 gap-3 @min-[38rem]:grid-cols-3">{children}</div>
    </div>
  );
}

export function StatCard({ icon, label, value, percent }: StatCardProps) {
  return (
    <div className="relative flex items-center gap-3 rounded-2xl border border-border bg-surface p-4">
      <CardShadow />
      <span
        className={cn(
          'flex size-10 shrink-0 items-center justify-center rounded-xl bg-accent-soft text-accent [&_svg]:size-5',
          '@max-[15.5rem]:hidden @min-[38rem]:@max-[47.75rem]:hidden',
        )}
      >
        {icon}
      </span>
      <div className="min-w-0 flex-1">
        <p className="text-xs text-muted">{label}</p>
        {value === undefined ? (
          <Skeleton className="mt-1 h-5 w-24" />
        ) : (
          // A fixed line height, so a new figure never moves what is below it. Not a layout root of its
          // own: a figure and the rows changing in the same poll must share the page as their root.
          <p className="h-6 truncate font-semibold tabular-nums">{value}</p>
        )}
        {percent !== undefined && <StatBar percent={percent} />}
      </div>
    </div>
  );
}

function StatBar({ percent }: { percent: number }) {
  // The fill keeps the track's width and is only moved: a new figure needs no relayout. On a layer
  // of its own, each step of a glide moves it without painting the card around it again.
  const fill = useBarGlide<HTMLDivElement>(percent);
  return (
    <div className="mt-1.5 h-1 overflow-hidden rounded-full bg-surface-2">
      <div ref={fill} data-testid="stat-bar" className="h-full rounded-full bg-accent will-change-transform" />
    </div>
  );
}
