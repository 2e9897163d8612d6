import { useCallback, useDeferredValue, useMemo, useRef, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useVirtualizer } from '@tanstack/react-virtual';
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
import { processColumns } from './columns';
import { KillProcessDialog } from './KillProcessDialog';
import { ProcessRow } from './ProcessRow';
import {
  initialSort,
  nextSort,
  processOverscan,
  processRowHeight,
  reuseUnchanged,
  visibleProcesses,
  type SortKey,
} from './rows';
import { SortHeader } from './SortHeader';
import { StatCard } from './StatCard';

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

  const cpu = data ? (data.cpuUsage ?? 0) : undefined;
  return (
    // Its own layout and paint box: a figure or row that changes never relays out the frame around it.
    <div className="flex h-full flex-col [contain:strict]">
      <PageHeader
        title={t('processes.title')}
        subtitle={data ? t('processes.summary', { count: data.processes.length }) : ' '}
        extra={
          <div className="flex flex-col gap-4">
            <div className="grid grid-cols-1 gap-3 min-[40rem]:grid-cols-3">
              <StatCard icon={<Cpu />} label={t('processes.cpu')} value={cpu === undefined ? undefined : formatPercent(cpu)} percent={cpu} />
              <StatCard
                icon={<MemoryStick />}
                label={t('processes.memory')}
                value={data ? `${formatBytes(data.memoryUsed)} / ${formatBytes(data.memoryTotal)}` : undefined}
                percent={data && data.memoryTotal > 0 ? (data.memoryUsed / data.memoryTotal) * 100 : undefined}
              />
              <StatCard icon={<Clock />} label={t('processes.uptime')} value={data ? formatDuration(data.uptimeSecs) : undefined} />
            </div>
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
      <div role="table" className="relative mx-8 mb-6 flex min-h-64 flex-1 flex-col rounded-2xl border border-border bg-surface pb-4">
        <CardShadow />
        <div role="row" className={cn(processColumns, 'h-10 shrink-0 border-b border-border text-xs font-medium text-muted')}>
          <SortHeader label={t('processes.name')} sortKey="name" sort={sort} onSort={onSort} />
          <SortHeader label={t('processes.pid')} sortKey="pid" sort={sort} onSort={onSort} align="right" />
          <SortHeader label={t('processes.user')} sortKey="user" sort={sort} onSort={onSort} />
          <SortHeader label={t('processes.cpu')} sortKey="cpu" sort={sort} onSort={onSort} align="right" />
          <SortHeader label={t('processes.memory')} sortKey="memoryBytes" sort={sort} onSort={onSort} align="right" />
          <span role="columnheader" />
        </div>
        {snapshot.isPending ? (
          <div className="flex flex-col gap-2 p-4">
            {Array.from({ length: 8 }, (_, i) => (
              <Skeleton key={i} className="h-9" />
            ))}
          </div>
        ) : rows.length === 0 ? (
          <EmptyState icon={<SearchX />} title={t('processes.empty')} />
        ) : (
          <ProcessList rows={rows} onKill={onKill} />
        )}
      </div>
      <KillProcessDialog process={killing} onClose={() => setKilling(undefined)} />
    </div>
  );
}

function ProcessList({ rows, onKill }: { rows: ProcessInfo[]; onKill: (p: ProcessInfo) => void }) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => processRowHeight,
    overscan: processOverscan,
    getItemKey: (index) => rows[index].pid,
    // Lets React batch the scroll updates instead of rendering inside every scroll event.
    useFlushSync: false,
  });
  return (
    // The rows' shared layout root: what changes in them stays inside the scroller.
    <div
      ref={scroller}
      data-testid="process-scroller"
      className="relative min-h-0 flex-1 overflow-y-auto [contain:strict]"
      role="rowgroup"
    >
      {/* The scroll extent comes from a blank column rather than from the rows' box, so a new process
          count relays out and repaints no row. */}
      <div aria-hidden className="w-px" style={{ height: virtualizer.getTotalSize() }} />
      {/* Rows hang from a box of no height: adding or removing one repaints that row only. */}
      <div className="absolute inset-x-0 top-0 h-0 [contain:layout_style]">
        {virtualizer.getVirtualItems().map((item) => {
          const process = rows[item.index];
          return (
            <ProcessRow
              key={item.key}
              process={process}
              onKill={onKill}
              style={{ transform: `translateY(${item.start}px)` }}
            />
          );
        })}
      </div>
    </div>
  );
}
