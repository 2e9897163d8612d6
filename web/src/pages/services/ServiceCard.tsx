import { memo, type ReactNode } from 'react';
import * as m from 'motion/react-m';
import { Check, Ellipsis, Info, Play, Power, RotateCw, Square, Star, StarOff } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { ServiceAction, ServiceInfo } from '../../api/types';
import { ServiceIcon } from '../../components/service-icon/ServiceIcon';
import { Button } from '../../components/ui/Button';
import { Menu, MenuContent, MenuItem, MenuSeparator } from '../../components/ui/Menu';
import { isTransitional, StatusBadge } from '../../components/ui/Status';
import { Switch } from '../../components/ui/Switch';
import { Tooltip } from '../../components/ui/Tooltip';
import { cn } from '../../lib/cn';
import { pendingView, useServiceAction, useServiceEnable } from './useServiceMutations';

interface ServiceCardProps {
  service: ServiceInfo;
  favorite: boolean;
  onToggleFavorite: (unit: string) => void;
  onOpenDetails: (unit: string) => void;
  /** Layout animation costs a measurement per card; very large grids skip it. */
  animateLayout?: boolean;
}

export const ServiceCard = memo(function ServiceCard({
  service,
  favorite,
  onToggleFavorite,
  onOpenDetails,
  animateLayout = true,
}: ServiceCardProps) {
  const { t } = useTranslation();
  const action = useServiceAction(onOpenDetails);
  const enable = useServiceEnable();
  const pendingAction = action.isPending ? action.variables?.action : undefined;
  const { running, switchOn, shownState } = pendingView(service, pendingAction);
  const busy = action.isPending || isTransitional(service.activeState);
  const run = (a: ServiceAction) => action.mutate({ service, action: a });
  const name = service.displayName;

  // Large grids skip the motion wrapper entirely: it measures every card.
  const Article = animateLayout ? m.article : 'article';
  const glide = animateLayout ? { layout: 'position' as const, transition: { duration: 0.2 } } : {};
  return (
    <Article
      {...glide}
      data-unit={service.name}
      className={cn(
        'animate-card-in flex flex-col gap-3 rounded-2xl border border-border bg-surface p-4 shadow-card transition-shadow hover:shadow-card-hover',
        '[contain-intrinsic-size:auto_11rem] [content-visibility:auto]',
        service.activeState === 'failed' && 'border-danger/40',
      )}
    >
      <div className="flex items-start gap-3">
        <button
          type="button"
          aria-label={t('services.details')}
          onClick={() => onOpenDetails(service.name)}
          className="flex min-w-0 flex-1 items-center gap-3 rounded-lg text-left"
        >
          <ServiceIcon icon={service.icon} size="md" />
          <span className="min-w-0">
            <span className="flex items-center gap-1.5">
              <span className="truncate font-semibold">{name}</span>
              {favorite && <Star aria-hidden className="size-3.5 shrink-0 fill-star text-star" />}
            </span>
            <span className="block truncate font-mono text-xs text-muted">{service.name}</span>
          </span>
        </button>
        <Menu
          trigger={
            <Button variant="ghost" size="icon-sm" aria-label={t('services.moreActions', { name })}><Ellipsis /></Button>
          }
        >
          <MenuContent>
            {running ? (
              <MenuItem icon={<Square />} disabled={busy || !service.canToggle} onSelect={() => run('stop')}>
                {t('services.stop')}
              </MenuItem>
            ) : (
              <MenuItem icon={<Play />} disabled={busy || !service.canToggle} onSelect={() => run('start')}>
                {t('services.start')}
              </MenuItem>
            )}
            <MenuItem icon={<RotateCw />} disabled={busy || !service.canToggle} onSelect={() => run('restart')}>
              {t('services.restart')}
            </MenuItem>
            <MenuItem
              icon={<Power className={service.enabled ? 'text-success' : undefined} />}
              disabled={!service.canEnable || enable.isPending}
              trailing={service.enabled ? <Check className="text-accent" /> : undefined}
              onSelect={() => enable.mutate({ service, enabled: !service.enabled })}
            >
              {t('services.enableBoot')}
            </MenuItem>
            <MenuSeparator />
            <MenuItem icon={favorite ? <StarOff /> : <Star />} onSelect={() => onToggleFavorite(service.name)}>
              {t(favorite ? 'services.unfavorite' : 'services.favorite')}
            </MenuItem>
            <MenuItem icon={<Info />} onSelect={() => onOpenDetails(service.name)}>
              {t('services.details')}
            </MenuItem>
          </MenuContent>
        </Menu>
      </div>
      <p className="line-clamp-2 min-h-[2lh] text-[13px] leading-snug text-muted">{service.description || '—'}</p>
      <div className="mt-auto flex items-center gap-2">
        <StatusBadge state={shownState} />
        {service.enabled && (
          <Tooltip content={t('services.bootOn')}>
            <span role="img" tabIndex={0} className="flex text-muted" aria-label={t('services.bootOn')}>
              <Power className="size-3.5" />
            </span>
          </Tooltip>
        )}
        {!service.canToggle && <span className="text-xs text-muted">{t('services.masked')}</span>}
        <Switch
          className="ml-auto"
          checked={switchOn}
          loading={busy}
          disabled={!service.canToggle || action.isPending}
          aria-label={t('services.toggle', { name })}
          onCheckedChange={(on) => run(on ? 'start' : 'stop')}
        />
      </div>
    </Article>
  );
});

export function ServiceGrid({ children }: { children: ReactNode }) {
  return <div className="grid grid-cols-[repeat(auto-fill,minmax(17.5rem,1fr))] gap-4">{children}</div>;
}
