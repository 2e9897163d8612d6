import { useCallback, useDeferredValue, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { useQuery } from '@tanstack/react-query';
import { Clock, Cpu, MemoryStick, SearchX } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { api } from '../../api';
import { queryKeys } from '../../api/queryClient';
import type { ProcessInfo } from '../../api/types';
import { EmptyState } from '../../components/ui/EmptyState';
import { PageHeader } from '../../components/ui/PageHeader';
import { SearchField } from '../../components/ui/SearchField';
import { Skeleton } from '../../components/ui/Skeleton';
import { Switch } from '../../components/ui/Switch';
import { cn } from '../../lib/cn';
import { formatBytes, formatDuration, formatPercent } from '../../lib/format';
import { CardShadow } from './CardShadow';
import { processColumns, processTableMinWidth } from './columns';
import { KillProcessDialog } from './KillProcessDialog';
import { ProcessList } from './ProcessList';
import { initialSort, nextSort, reuseUnchanged, visibleProcesses, type SortKey } from './rows';
import { SortHeader } from './SortHeader';
import { StatCard, StatCards } from './StatCard';

export function ProcessesPage() {
  const { t } = useTranslation();
  // Every snapshot differs (CPU figures move), so deep-comparing thousands of rows buys nothing.
  const snapshot = useQuery({
    queryKey: queryKeys.processes,
    queryFn: api.listProcesses,
    refetchInterval: 2000,
    structuralSharing: false,
  });
  const [search, setSearch] = useState('');
  const deferredSearch = useDeferredValue(search);
  const [sort, setSort] = useState(initialSort);
  const [onlyMine, setOnlyMine] = useState(false);
  const [killing, setKilling] = useState<ProcessInfo>();
  const data = snapshot.data;
  // Keeps unchanged processes as the same objects so their rows are not rendered again.
  const lastProcesses = useRef<ProcessInfo[]>([]);
  const processes = useMemo(() => {
    const next = reuseUnchanged(lastProcesses.current, data?.processes ?? []);
    lastProcesses.current = next;
    return next;
  }, [data]);

  const rows = useMemo(
    () =>
      visibleProcesses(processes, {
        onlyMine,
        currentUser: data?.currentUser ?? '',
        search: deferredSearch,
        sort,
      }),
    [processes, data?.currentUser, onlyMine, deferredSearch, sort],
  );
  const onSort = useCallback((key: SortKey) => setSort((s) => nextSort(s, key)), []);
  const onKill = useCallback((p: ProcessInfo) => setKilling(p), []);
  const onKillClosed = useCallback(() => setKilling(undefined), []);

  const page = useRef<HTMLDivElement>(null);
  const header = useRef<HTMLElement>(null);
  useLeastHeight(page, header);
  const tableHeader = useRef<HTMLDivElement>(null);

  const cpu = data ? (data.cpuUsage ?? 0) : undefined;
  return (
    // Its own layout and paint box: a figure or row that changes never relays out the frame around it.
    // Its height is therefore set, never taken from its content: see useLeastHeight.
    <div ref={page} className="flex h-full flex-col [contain:strict]">
      {/* Not sticky: where the page is taller than the main area, the header scrolls away with it
          instead of covering the table. */}
      <PageHeader
        ref={header}
        className="static"
        title={t('processes.title')}
        subtitle={data ? t('processes.summary', { count: data.processes.length }) : ' '}
        extra={
          <div className="flex flex-col gap-4">
            <StatCards>
              <StatCard icon={<Cpu />} label={t('processes.cpu')} value={cpu === undefined ? undefined : formatPercent(cpu)} percent={cpu} />
              <StatCard
                icon={<MemoryStick />}
                label={t('processes.memory')}
                value={data ? `${formatBytes(data.memoryUsed)} / ${formatBytes(data.memoryTotal)}` : undefined}
                percent={data && data.memoryTotal > 0 ? (data.memoryUsed / data.memoryTotal) * 100 : undefined}
              />
              <StatCard icon={<Clock />} label={t('processes.uptime')} value={data ? formatDuration(data.uptimeSecs) : undefined} />
            </StatCards>
            <div className="flex flex-wrap items-center gap-4">
              <SearchField value={search} onChange={setSearch} className="w-full max-w-sm" />
              <label className="flex items-center gap-2 text-sm">
                <Switch tone="accent" checked={onlyMine} onCheckedChange={setOnlyMine} aria-label={t('processes.onlyMine')} />
                {t('processes.onlyMine')}
              </label>
            </div>
          </div>
        }
      />
      {/* No clipping to the rounded corners: clipping the scrolled rows to a rounded shape makes the
          compositor redraw far more on every update. The bottom padding keeps the rows clear of
          the corners instead. */}
      <div role="grid" aria-rowcount={rows.length + 1} className="relative mx-8 mb-6 flex min-h-64 flex-1 flex-col rounded-2xl border border-border bg-surface pb-4">
        <CardShadow />
        {/* Clipped to the card and scrolled sideways with the rows. It keeps a scrollbar's gutter as
            the rows do, so the two are as wide and reach as far sideways. */}
        <div ref={tableHeader} className="shrink-0 overflow-x-hidden overflow-y-scroll border-b border-border">
          <div role="row" aria-rowindex={1} className={cn(processColumns, processTableMinWidth, 'h-10 text-xs font-medium text-muted')}>
            <SortHeader label={t('processes.name')} sortKey="name" sort={sort} onSort={onSort} />
            <SortHeader label={t('processes.pid')} sortKey="pid" sort={sort} onSort={onSort} align="right" />
            <SortHeader label={t('processes.user')} sortKey="user" sort={sort} onSort={onSort} />
            <SortHeader label={t('processes.cpu')} sortKey="cpu" sort={sort} onSort={onSort} align="right" />
            <SortHeader label={t('processes.memory')} sortKey="memoryBytes" sort={sort} onSort={onSort} align="right" />
            <span role="columnheader" />
          </div>
        </div>
        {snapshot.isPending ? (
          <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-hidden p-4">
            {Array.from({ length: 8 }, (_, i) => (
              <Skeleton key={i} className="h-9 shrink-0" />
            ))}
          </div>
        ) : rows.length === 0 ? (
          // Less space around it than elsewhere, so it fits the table's least height.
          <EmptyState icon={<SearchX />} title={t('processes.empty')} className="py-10" />
        ) : (
          <ProcessList rows={rows} onKill={onKill} header={tableHeader} />
        )}
      </div>
      <KillProcessDialog process={killing} onClose={onKillClosed} />
    </div>
  );
}

/**
 * The page's least height: its header and the table's least height (16rem and the 1.5rem under
 * it). It fills the main area and grows past it only where the window is too low or the text too
 * large for both; the main area then scrolls. The header's height comes from an observer, so a
 * poll never reads the layout.
 */
function useLeastHeight(page: RefObject<HTMLElement | null>, header: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const observed = header.current;
    if (!observed || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([entry]) => {
      if (page.current) page.current.style.minHeight = `calc(${entry.borderBoxSize[0].blockSize}px + 17.5rem)`;
    });
    observer.observe(observed);
    return () => observer.disconnect();
  }, [page, header]);
}
