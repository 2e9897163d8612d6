import {
  memo,
  Suspense,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type PointerEvent,
  type ReactNode,
  type Ref,
} from 'react';
import { Ellipsis, Power, Star } from 'lucide-react';
import { toast } from '../../components/ui/toast';
import type { ServiceAction, ServiceInfo } from '../../api/types';
import { ServiceIcon } from '../../components/service-icon/ServiceIcon';
import { Button, type ButtonProps } from '../../components/ui/Button';
import { LoadBoundary } from '../../components/ui/LoadBoundary';
import type { MenuOpener } from '../../components/ui/Menu';
import { isTransitional, StatusBadge } from '../../components/ui/Status';
import { Switch } from '../../components/ui/Switch';
import { isInToasts } from '../../components/ui/Toasts';
import { Tooltip } from '../../components/ui/Tooltip';
import { useT } from '../../i18n/useT';
import { cn } from '../../lib/cn';
import { lazyComponent } from '../../lib/lazy';
import type { ServiceCardMenuProps } from './ServiceCardMenu';
import { pendingView, useServiceAction } from './useServiceMutations';

// The menu and its primitives load apart from the grid: a card shows only the
// trigger until someone presses it.
export const serviceCardMenu = lazyComponent(() => import('./ServiceCardMenu').then((module) => module.ServiceCardMenu));

const menuKeys = new Set(['Enter', ' ', 'ArrowDown']);

/** A toast whose retry opens this card's menu: it goes when the card leaves the page. */
function ToastOfCard({ id }: { id: string | number }) {
  useEffect(() => () => void toast.dismiss(id), [id]);
  return null;
}

function CardMenu({ label, ...menu }: Omit<ServiceCardMenuProps, 'trigger' | 'openedBy'> & { label: string }) {
  const [openedBy, setOpenedBy] = useState<MenuOpener>();
  // The toast that tells the menu's code failed to load, while its retry can still open it.
  const [failure, setFailure] = useState<string | number>();
  const idleButton = useRef<HTMLButtonElement>(null);
  const trigger = (props?: ButtonProps, ref?: Ref<HTMLButtonElement>) => (
    <Button ref={ref} variant="ghost" size="icon-sm" aria-label={label} aria-haspopup="menu" {...props}>
      <Ellipsis />
    </Button>
  );
  // The menu that failed to load went with the focus (on its trigger, or on the retry of the last
  // failure's toast): it comes back to this card's button.
  const [refocus, setRefocus] = useState(false);
  useLayoutEffect(() => {
    if (!refocus) return;
    setRefocus(false);
    const now = document.activeElement;
    if (now === null || now === document.body || isInToasts(now)) idleButton.current?.focus();
  }, [refocus]);
  const onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0 || event.ctrlKey) return;
    event.preventDefault();
    setOpenedBy('pointer');
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (!menuKeys.has(event.key)) return;
    event.preventDefault();
    setOpenedBy('keyboard');
  };
  const idle = trigger({ 'aria-expanded': false, onPointerDown, onKeyDown }, idleButton);
  if (!openedBy) {
    if (failure === undefined) return idle;
    return (
      <>
        {idle}
        <ToastOfCard id={failure} />
      </>
    );
  }
  const close = (toastId: string | number) => {
    setOpenedBy(undefined);
    setFailure(toastId);
    setRefocus(true);
  };
  const reopen = () => {
    setFailure(undefined);
    setOpenedBy(openedBy);
  };
  return (
    <LoadBoundary away={{ close, reopen }}>
      <Suspense fallback={idle}>
        <serviceCardMenu.Component trigger={trigger()} openedBy={openedBy} {...menu} />
      </Suspense>
    </LoadBoundary>
  );
}

interface ServiceCardProps {
  service: ServiceInfo;
  /** Its place in a windowed grid (from 1); a whole grid places its cards itself. */
  row?: number;
  column?: number;
  favorite: boolean;
  onToggleFavorite: (unit: string) => void;
  onOpenDetails: (unit: string) => void;
  /** The unit has just joined the list: the card fades in. */
  entering?: boolean;
}

export const ServiceCard = memo(function ServiceCard({
  service,
  row,
  column,
  favorite,
  onToggleFavorite,
  onOpenDetails,
  entering = false,
}: ServiceCardProps) {
  const t = useT();
  const action = useServiceAction(onOpenDetails);
  const pendingAction = action.isPending ? action.variables?.action : undefined;
  const { running, switchOn, shownState } = pendingView(service, pendingAction);
  const busy = action.isPending || isTransitional(service.activeState);
  const run = (a: ServiceAction) => action.mutate({ service, action: a });
  const name = service.displayName;

  return (
    <article
      data-unit={service.name}
      style={row === undefined ? undefined : { gridRow: row, gridColumn: column }}
      className={cn(
        // One fixed height for every card: the windowed grid places rows by it.
        'flex h-44 flex-col gap-3 rounded-2xl border border-border bg-surface p-4 shadow-card transition-shadow hover:shadow-card-hover',
        '[contain-intrinsic-size:auto_11rem] [content-visibility:auto]',
        entering && 'animate-card-in',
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
        <CardMenu
          label={t('services.moreActions', { name })}
          service={service}
          favorite={favorite}
          running={running}
          actionsDisabled={busy || !service.canToggle}
          onRun={run}
          onToggleFavorite={onToggleFavorite}
          onOpenDetails={onOpenDetails}
        />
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
          focusableWhenDisabled
          aria-label={t('services.toggle', { name })}
          onCheckedChange={(on) => run(on ? 'start' : 'stop')}
        />
      </div>
    </article>
  );
});

export function ServiceGrid({ children, style }: { children: ReactNode; style?: CSSProperties }) {
  return (
    <div className="grid grid-cols-[repeat(auto-fill,minmax(17.5rem,1fr))] gap-4" style={style}>
      {children}
    </div>
  );
}
