import { memo } from 'react';
import { ArrowDown, ArrowUp } from 'lucide-react';
import { cn } from '../../lib/cn';
import type { SortKey, SortState } from './rows';

interface SortHeaderProps {
  label: string;
  sortKey: SortKey;
  sort: SortState;
  onSort: (key: SortKey) => void;
  align?: 'left' | 'right';
  className?: string;
}

// Rendered again only when the sort or its label changes, not on every poll.
export const SortHeader = memo(function SortHeader({ label, sortKey, sort, onSort, align = 'left', className }: SortHeaderProps) {
  const current = sort.key === sortKey;
  const Arrow = sort.direction === 'desc' ? ArrowDown : ArrowUp;
  return (
    <button
      type="button"
      role="columnheader"
      aria-sort={current ? (sort.direction === 'desc' ? 'descending' : 'ascending') : 'none'}
      onClick={() => onSort(sortKey)}
      className={cn(
        'flex min-w-0 items-center gap-1 hover:text-foreground',
        align === 'right' && 'justify-end',
        current && 'text-foreground',
        className,
      )}
    >
      <span className="truncate">{label}</span>
      {current && <Arrow className="size-3 shrink-0" />}
    </button>
  );
});
