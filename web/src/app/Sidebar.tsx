import { useTranslation } from 'react-i18next';
import type { ServiceInfo } from '../api/types';
import { insideShell } from '../bridge';
import { Kbd } from '../components/ui/Kbd';
import { cn } from '../lib/cn';
import { navPages, type PageId } from './nav';

export function runningBadgeCount(services: readonly ServiceInfo[] | undefined): number {
  return (services ?? []).filter(
    (s) => s.activeState === 'active' && s.category !== 'system' && s.category !== 'network',
  ).length;
}

interface SidebarProps {
  page: PageId;
  onNavigate: (page: PageId) => void;
  services: ServiceInfo[] | undefined;
  servicesFailed: boolean;
}

export function Sidebar({ page, onNavigate, services, servicesFailed }: SidebarProps) {
  const { t } = useTranslation();
  const badge = runningBadgeCount(services);
  return (
    <aside className="flex w-60 shrink-0 flex-col border-r border-border bg-surface/60 px-3 py-4">
      <div className="mb-6 flex items-center gap-2.5 px-2">
        <img src="/icon.png" alt="" width={32} height={32} className="size-8 rounded-lg" />
        <span className="font-semibold tracking-tight">Service Halvern</span>
      </div>
      <nav aria-label="Principal">
        <ul className="flex flex-col gap-0.5">
          {navPages.map((item, index) => {
            const current = item.id === page;
            const Icon = item.icon;
            return (
              <li key={item.id}>
                <button
                  type="button"
                  aria-current={current ? 'page' : undefined}
                  data-page={item.id}
                  onClick={() => onNavigate(item.id)}
                  className={cn(
                    'group flex h-9 w-full items-center gap-2.5 rounded-lg px-2.5 text-sm font-medium transition-colors',
                    current ? 'bg-accent-soft text-accent' : 'text-muted hover:bg-surface-2 hover:text-foreground',
                  )}
                >
                  <Icon className="size-4 shrink-0" />
                  <span className="flex-1 text-left">{t(`nav.${item.id}`)}</span>
                  {item.id === 'services' && badge > 0 ? (
                    <span
                      data-testid="services-badge"
                      className="rounded-full bg-accent/15 px-1.5 text-[11px] font-semibold text-accent tabular-nums"
                    >
                      {badge}
                    </span>
                  ) : (
                    <Kbd className="hidden group-hover:inline-flex">Ctrl {index + 1}</Kbd>
                  )}
                </button>
              </li>
            );
          })}
        </ul>
      </nav>
      <ConnectionLine servicesFailed={servicesFailed} />
    </aside>
  );
}

function ConnectionLine({ servicesFailed }: { servicesFailed: boolean }) {
  const { t } = useTranslation();
  const [tone, text] = !insideShell
    ? ['bg-warning', t('nav.browserMode')]
    : servicesFailed
      ? ['bg-danger', t('nav.disconnected')]
      : ['bg-success', t('nav.connected')];
  return (
    <div data-testid="connection" className="mt-auto flex items-center gap-2 px-2 text-xs text-muted">
      <span className={cn('size-2 shrink-0 rounded-full', tone)} />
      {text}
    </div>
  );
}
