import { useRef, type ReactElement } from 'react';
import { Check, Info, Play, Power, RotateCw, Square, Star, StarOff } from 'lucide-react';
import type { ServiceAction, ServiceInfo } from '../../api/types';
import { Menu, MenuContent, MenuItem, MenuSeparator, type MenuOpener } from '../../components/ui/Menu';
import { useT } from '../../i18n/useT';
import { useServiceEnable } from './useServiceMutations';

export interface ServiceCardMenuProps {
  trigger: ReactElement;
  /** The press that mounted the menu, open. */
  openedBy: MenuOpener;
  service: ServiceInfo;
  favorite: boolean;
  running: boolean;
  /** Start, stop and restart are unavailable. */
  actionsDisabled: boolean;
  onRun: (action: ServiceAction) => void;
  onToggleFavorite: (unit: string) => void;
  onOpenDetails: (unit: string) => void;
}

/**
 * The card's menu, open from the moment it mounts: the card mounts it on the
 * first press of its trigger and keeps it. The boot change lives here, the
 * only place that starts it or shows that it runs.
 */
export function ServiceCardMenu({
  trigger,
  openedBy,
  service,
  favorite,
  running,
  actionsDisabled,
  onRun,
  onToggleFavorite,
  onOpenDetails,
}: ServiceCardMenuProps) {
  const t = useT();
  const enable = useServiceEnable();
  // The favourite change moves the card to another group, taking this menu and its trigger along:
  // it is made once the menu has given the focus back to the trigger, which the page then follows
  // to the card's new place.
  const afterClose = useRef<() => void>(undefined);
  return (
    <Menu trigger={trigger} openedBy={openedBy}>
      {/* Portalled out of the card: the grid finds the card the focus is in by this name. */}
      <MenuContent
        data-unit={service.name}
        onCloseAutoFocus={() => {
          const then = afterClose.current;
          afterClose.current = undefined;
          if (then) queueMicrotask(then);
        }}
      >
        {running ? (
          <MenuItem icon={<Square />} disabled={actionsDisabled} onSelect={() => onRun('stop')}>
            {t('services.stop')}
          </MenuItem>
        ) : (
          <MenuItem icon={<Play />} disabled={actionsDisabled} onSelect={() => onRun('start')}>
            {t('services.start')}
          </MenuItem>
        )}
        <MenuItem icon={<RotateCw />} disabled={actionsDisabled} onSelect={() => onRun('restart')}>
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
        <MenuItem icon={favorite ? <StarOff /> : <Star />} onSelect={() => (afterClose.current = () => onToggleFavorite(service.name))}>
          {t(favorite ? 'services.unfavorite' : 'services.favorite')}
        </MenuItem>
        <MenuItem icon={<Info />} onSelect={() => onOpenDetails(service.name)}>
          {t('services.details')}
        </MenuItem>
      </MenuContent>
    </Menu>
  );
}
