import { useEffect, useRef, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { FileText, Hash, ListTree, Loader2, MemoryStick, Play, Power, RefreshCw, RotateCw, Square, Star, Timer } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { api } from '../../api';
import { queryKeys } from '../../api/queryClient';
import type { ServiceAction, ServiceInfo } from '../../api/types';
import { ServiceIcon } from '../../components/service-icon/ServiceIcon';
import { Button } from '../../components/ui/Button';
import { CopyCommand } from '../../components/ui/CopyCommand';
import { Sheet } from '../../components/ui/Dialog';
import type { FocusTarget } from '../../components/ui/focusReturn';
import { Skeleton } from '../../components/ui/Skeleton';
import { isTransitional, StatusBadge } from '../../components/ui/Status';
import { Switch } from '../../components/ui/Switch';
import { cn } from '../../lib/cn';
import { formatBytes, formatDuration } from '../../lib/format';
import { pendingView, useServiceAction, useServiceEnable } from './useServiceMutations';

const dash = '—';

interface DetailsSheetProps {
  unit: string | undefined;
  favorite: boolean;
  onToggleFavorite: (unit: string) => void;
  onClose: () => void;
  /** Where the focus goes on closing when what opened the sheet is gone. */
  fallbackFocus?: FocusTarget;
}

export function DetailsSheet({ unit, favorite, onToggleFavorite, onClose, fallbackFocus }: DetailsSheetProps) {
  return (
    <Sheet
      open={unit !== undefined}
      onOpenChange={(open) => !open && onClose()}
      title={unit ?? ''}
      fallbackFocus={fallbackFocus}
    >
      {unit !== undefined && <DetailsPanel unit={unit} favorite={favorite} onToggleFavorite={onToggleFavorite} />}
    </Sheet>
  );
}

/** Reads the cached list without fetching it: App keeps the list live. */
function useCachedService(unit: string): ServiceInfo | undefined {
  const { data } = useQuery({ queryKey: queryKeys.services, queryFn: api.listServices, enabled: false });
  return data?.find((s) => s.name === unit);
}

export function DetailsPanel({
  unit,
  favorite,
  onToggleFavorite,
}: {
  unit: string;
  favorite: boolean;
  onToggleFavorite: (unit: string) => void;
}) {
  const service = useCachedService(unit);
  if (!service) {
    return (
      <div className="flex flex-col gap-4 p-6">
        <Skeleton className="size-16" />
        <Skeleton className="h-5 w-1/2" />
      </div>
    );
  }
  return <LoadedPanel service={service} favorite={favorite} onToggleFavorite={onToggleFavorite} />;
}

function LoadedPanel({
  service,
  favorite,
  onToggleFavorite,
}: {
  service: ServiceInfo;
  favorite: boolean;
  onToggleFavorite: (unit: string) => void;
}) {
  const { t } = useTranslation();
  const action = useServiceAction();
  const enable = useServiceEnable();
  const pendingAction = action.isPending ? action.variables?.action : undefined;
  const { running } = pendingView(service, undefined);
  const disabled = action.isPending || isTransitional(service.activeState) || !service.canToggle;
  const run = (a: ServiceAction) => action.mutate({ service, action: a });

  return (
    <div className="flex flex-col gap-5 p-6">
      <div className="flex items-start gap-4 pr-8">
        <ServiceIcon icon={service.icon} size="lg" />
        <div className="min-w-0">
          {/* Names and descriptions may have no break points: they wrap anywhere rather than leave the sheet. */}
          <h2 className="text-xl font-semibold tracking-tight wrap-anywhere">{service.displayName}</h2>
          <p className="selectable font-mono text-xs text-muted wrap-anywhere">{service.name}</p>
          <StatusBadge state={service.activeState} className="mt-1.5" />
        </div>
      </div>
      {service.description && <p className="text-sm text-muted wrap-anywhere">{service.description}</p>}
      <div className="flex flex-wrap items-center gap-2">
        {running ? (
          <Button variant="outline" icon={<Square />} loading={pendingAction === 'stop'} focusableWhenDisabled disabled={disabled} onClick={() => run('stop')}>
            {t('services.stop')}
          </Button>
        ) : (
          <Button variant="success" icon={<Play />} loading={pendingAction === 'start'} focusableWhenDisabled disabled={disabled} onClick={() => run('start')}>
            {t('services.start')}
          </Button>
        )}
        <Button variant="outline" icon={<RotateCw />} loading={pendingAction === 'restart'} focusableWhenDisabled disabled={disabled} onClick={() => run('restart')}>
          {t('services.restart')}
        </Button>
        <Button
          variant="ghost"
          size="icon"
          className="ml-auto"
          aria-pressed={favorite}
          aria-label={t(favorite ? 'services.unfavorite' : 'services.favorite')}
          onClick={() => onToggleFavorite(service.name)}
        >
          <Star className={cn(favorite && 'fill-star text-star')} />
        </Button>
      </div>
      <div className="flex items-center gap-3 rounded-xl bg-surface-2 px-4 py-3">
        <Power className="size-4 text-muted" />
        <span className="flex-1 text-sm font-medium">{t('services.enableBoot')}</span>
        <Switch
          tone="accent"
          checked={service.enabled}
          loading={enable.isPending}
          disabled={!service.canEnable || enable.isPending}
          aria-label={t('services.enableBoot')}
          onCheckedChange={(on) => enable.mutate({ service, enabled: on })}
        />
      </div>
      <DetailTiles service={service} />
      <ServiceLogsBox service={service} />
    </div>
  );
}

function DetailTiles({ service }: { service: ServiceInfo }) {
  const { t } = useTranslation();
  const details = useQuery({
    queryKey: queryKeys.details(service.name, service.activeState),
    queryFn: () => api.serviceDetails(service.name),
    refetchInterval: 5000,
  });
  const d = details.data;
  const pending = details.isPending;
  const uptime = d?.activeSinceMs ? formatDuration((details.dataUpdatedAt - d.activeSinceMs) / 1000) : dash;
  return (
    <>
      <div className="grid grid-cols-2 gap-3">
        <DetailTile icon={<Hash />} label={t('details.pid')} value={d?.mainPid ?? dash} loading={pending} />
        <DetailTile
          icon={<MemoryStick />}
          label={t('details.memory')}
          value={d?.memoryBytes != null ? formatBytes(d.memoryBytes) : dash}
          loading={pending}
        />
        <DetailTile icon={<Timer />} label={t('details.uptime')} value={uptime} loading={pending} />
        <DetailTile icon={<ListTree />} label={t('details.tasks')} value={d?.tasks ?? dash} loading={pending} />
      </div>
      {d?.fragmentPath && (
        <div>
          <h3 className="mb-1 flex items-center gap-1.5 text-xs font-semibold text-muted">
            <FileText className="size-3.5" />
            {t('details.unitFile')}
          </h3>
          <p className="selectable font-mono text-xs break-all">{d.fragmentPath}</p>
        </div>
      )}
    </>
  );
}

export function DetailTile({ icon, label, value, loading }: { icon: ReactNode; label: string; value: ReactNode; loading: boolean }) {
  return (
    <div className="rounded-xl bg-surface-2 px-4 py-3">
      <div className="flex items-center gap-1.5 text-xs text-muted [&_svg]:size-3.5">
        {icon}
        {label}
      </div>
      {loading ? <Skeleton className="mt-1.5 h-6 w-20 bg-surface-3" /> : <div className="mt-0.5 text-lg font-semibold tabular-nums">{value}</div>}
    </div>
  );
}

function ServiceLogsBox({ service }: { service: ServiceInfo }) {
  const { t } = useTranslation();
  const logs = useQuery({
    queryKey: queryKeys.logs(service.name, service.activeState),
    queryFn: () => api.serviceLogs(service.name, 200),
  });
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [logs.data]);
  const lines = logs.data?.lines ?? [];
  const restrictedHint = logs.data?.restricted === true && lines.length === 0;

  return (
    <section>
      <div className="mb-2 flex items-center justify-between">
        <h3 className="text-sm font-semibold">{t('details.logs')}</h3>
        <Button variant="ghost" size="icon-sm" aria-label={t('common.refresh')} onClick={() => void logs.refetch()}>
          <RefreshCw className={cn(logs.isFetching && 'animate-spin')} />
        </Button>
      </div>
      {restrictedHint ? (
        <div className="flex flex-col gap-3 rounded-xl bg-warning-soft p-4 text-sm">
          <p>{t('details.logsRestricted')}</p>
          <CopyCommand command="sudo usermod -aG adm $USER" className="bg-surface" />
        </div>
      ) : (
        <div
          ref={box}
          data-testid="logs"
          className="selectable max-h-80 overflow-y-auto rounded-xl border border-border bg-surface-2 p-3 font-mono text-[11.5px] leading-5"
        >
          {logs.isPending ? (
            <Loader2 className="size-4 animate-spin text-muted" aria-hidden />
          ) : lines.length === 0 ? (
            <p className="font-sans text-muted">{t('details.noLogs')}</p>
          ) : (
            lines.map((line, i) => (
              <div key={i} className="break-all whitespace-pre-wrap">
                {line}
              </div>
            ))
          )}
        </div>
      )}
    </section>
  );
}
