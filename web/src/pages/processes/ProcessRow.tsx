import { memo, type CSSProperties } from 'react';
import { X } from 'lucide-react';
import type { ProcessInfo } from '../../api/types';
import { processIconKey } from '../../components/service-icon/icons';
import { ServiceIcon } from '../../components/service-icon/ServiceIcon';
import { Button } from '../../components/ui/Button';
import { Tooltip } from '../../components/ui/Tooltip';
import { cn } from '../../lib/cn';
import { formatBytes, formatPercent } from '../../lib/format';
import { initials } from '../../lib/text';
import { processColumns } from './columns';
import { barOffset } from './bars';
import { cpuBarTone } from './rows';

const barColour = { danger: 'bg-danger', warning: 'bg-warning', accent: 'bg-accent' } as const;

interface ProcessRowProps {
  process: ProcessInfo;
  style: CSSProperties;
  /** The row's place in the table for assistive technology: the header row is 1. */
  rowIndex: number;
  /** Whether its control is the list's one tab stop. */
  tabStop: boolean;
  /** The terminate button's text, translated once for all rows. */
  terminateLabel: string;
  onKill: (process: ProcessInfo) => void;
}

function ProcessRowView({ process, style, rowIndex, tabStop, terminateLabel, onKill }: ProcessRowProps) {
  const iconKey = processIconKey(process.name);
  const cpu = process.cpu ?? 0;
  const tone = cpuBarTone(cpu);
  return (
    <div
      role="row"
      aria-rowindex={rowIndex}
      data-pid={process.pid}
      style={style}
      // No size containment: rows changing together must share the scroller as their layout root.
      // Separate roots for several rows make WebKit lay out and repaint the whole page. The height is
      // in px, like the list's row offsets, whatever the text size.
      className={cn(processColumns, 'group absolute inset-x-0 top-0 h-[48px] [contain:layout_paint] hover:bg-surface-2/70')}
    >
      <div role="gridcell" className="flex min-w-0 items-center gap-3">
        {iconKey ? (
          <ServiceIcon icon={iconKey} size="sm" />
        ) : (
          <span className="flex size-7 shrink-0 items-center justify-center rounded-lg bg-surface-2 font-mono text-[11px] font-semibold text-muted">
            {initials(process.name)}
          </span>
        )}
        <div className="min-w-0">
          <p className="truncate text-sm font-medium">{process.name}</p>
          {process.command && (
            <p className="truncate font-mono text-[11px] text-muted" title={process.command}>
              {process.command}
            </p>
          )}
        </div>
      </div>
      <div role="gridcell" className="text-right font-mono text-xs text-muted tabular-nums">
        {process.pid}
      </div>
      <div role="gridcell" className="truncate text-[13px] text-muted">
        {process.user || '—'}
      </div>
      <div role="gridcell" className="flex items-center justify-end gap-2">
        <div className="hidden h-1 w-10 overflow-hidden rounded-full bg-surface-2 min-[64rem]:block">
          <div
            data-tone={tone}
            className={cn('h-full rounded-full', barColour[tone])}
            style={{ transform: barOffset(cpu) }}
          />
        </div>
        <span className="w-12 text-right text-[13px] tabular-nums">{formatPercent(cpu)}</span>
      </div>
      <div role="gridcell" className="text-right text-[13px] tabular-nums">
        {formatBytes(process.memoryBytes)}
      </div>
      <div role="gridcell" className="flex justify-end">
        {/* There from the start: wrapping the button once the pointer came replaced it under the pointer. */}
        {/* Beside the button: above or below it, the bubble would lie over the next row's button. */}
        <Tooltip content={terminateLabel} side="left">
          <Button
            variant="ghost"
            size="icon-sm"
            tabIndex={tabStop ? 0 : -1}
            aria-label={`${terminateLabel} ${process.name}`}
            className="opacity-0 group-hover:opacity-100 hover:text-danger focus-visible:opacity-100"
            onClick={() => onKill(process)}
          >
            <X />
          </Button>
        </Tooltip>
      </div>
    </div>
  );
}

// Rows get a fresh style object on every scroll step; only a moved row needs a new render.
export const ProcessRow = memo(
  ProcessRowView,
  (a, b) =>
    a.process === b.process &&
    a.onKill === b.onKill &&
    a.style.transform === b.style.transform &&
    a.rowIndex === b.rowIndex &&
    a.tabStop === b.tabStop &&
    a.terminateLabel === b.terminateLabel,
);
