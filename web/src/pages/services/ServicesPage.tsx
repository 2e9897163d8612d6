import { Suspense, useCallback, useDeferredValue, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { SearchX, TriangleAlert } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useConfig, useServices, useUpdateConfig } from '../../api/hooks';
import { Button } from '../../components/ui/Button';
import { EmptyState } from '../../components/ui/EmptyState';
import { LoadBoundary } from '../../components/ui/LoadBoundary';
import { PageHeader } from '../../components/ui/PageHeader';
import { SearchField } from '../../components/ui/SearchField';
import { SegmentedControl, type SegmentOption } from '../../components/ui/SegmentedControl';
import { Skeleton } from '../../components/ui/Skeleton';
import { describeError } from '../../lib/errors';
import { slugify, uniqueId } from '../../lib/ids';
import { lazyComponent, usePreload } from '../../lib/lazy';
import { stackColors } from '../stacks/stacks';
import {
  applyView,
  countStatuses,
  groupServices,
  isSuggestionDismissed,
  matchesStatusFilter,
  rememberSuggestionDismissed,
  searchServices,
  type ServiceView,
  type StatusFilter,
} from './model';
import { serviceCardMenu, ServiceGrid } from './ServiceCard';
import { ServiceGroups } from './ServiceGroups';
import { StackSuggestionBanner } from './StackSuggestionBanner';
import { suggestStack } from './suggestion';
import { Unfold } from './Unfold';
import { useEnteringUnits } from './useEnteringUnits';

// The sheet and its dialog code are not needed for the first paint.
const detailsSheet = lazyComponent(() => import('./DetailsSheet').then((module) => module.DetailsSheet));

const noFavorites: ReadonlySet<string> = new Set();

interface ServicesPageProps {
  onShowStacks: () => void;
  /** The unit whose details sheet is open. */
  openUnit: string | undefined;
  /** Opens a unit's details; it outlives the page, so a toast's action can use it later. */
  onOpenDetails: (unit: string) => void;
  onCloseDetails: () => void;
}

/** The first button of a unit's card opens its details. */
const detailsButtonOf = (unit: string) =>
  document.querySelector<HTMLElement>(`article[data-unit="${CSS.escape(unit)}"] button`);

export function ServicesPage({
  onShowStacks,
  openUnit,
  onOpenDetails: openDetails,
  onCloseDetails: closeDetails,
}: ServicesPageProps) {
  const { t } = useTranslation();
  const services = useServices();
  const config = useConfig();
  const updateConfig = useUpdateConfig();
  const [search, setSearch] = useState('');
  const deferredSearch = useDeferredValue(search);
  const [view, setView] = useState<ServiceView>('dev');
  const [filter, setFilter] = useState<StatusFilter>('all');
  const [dismissed, setDismissed] = useState(isSuggestionDismissed);
  const toolbar = useRef<HTMLDivElement>(null);

  const favoriteList = config.data?.favorites;
  const favorites = useMemo(() => (favoriteList ? new Set(favoriteList) : noFavorites), [favoriteList]);
  const list = services.data;
  const entering = useEnteringUnits(list);
  usePreload(detailsSheet.preload, serviceCardMenu.preload);
  const viewList = useMemo(() => applyView(list ?? [], view, favorites), [list, view, favorites]);
  const counts = useMemo(() => countStatuses(viewList), [viewList]);
  const groups = useMemo(() => {
    const filtered = viewList.filter((s) => matchesStatusFilter(s, filter));
    return groupServices(searchServices(filtered, deferredSearch), favorites);
  }, [viewList, filter, deferredSearch, favorites]);
  const suggestion = useMemo(() => (list ? suggestStack(list) : undefined), [list]);
  const bannerDue = !dismissed && suggestion !== undefined && config.data !== undefined && config.data.stacks.length === 0;

  // A favourite change moves the card to another group, a new card in the page: had the focus been
  // in the old one (its menu gives it back there), it follows the card to its menu button.
  const followCard = useRef<string>(undefined);
  const toggleFavorite = useCallback(
    (unit: string) => {
      followCard.current = unit;
      updateConfig((c) => ({
        ...c,
        favorites: c.favorites.includes(unit) ? c.favorites.filter((f) => f !== unit) : [...c.favorites, unit],
      }));
    },
    [updateConfig],
  );
  useLayoutEffect(() => {
    const unit = followCard.current;
    followCard.current = undefined;
    if (unit === undefined || (document.activeElement && document.activeElement !== document.body)) return;
    document.querySelector<HTMLElement>(`article[data-unit="${CSS.escape(unit)}"] [aria-haspopup=menu]`)?.focus();
  }, [favorites]);

  const createSuggested = () => {
    if (!suggestion) return;
    updateConfig((c) => ({
      ...c,
      stacks: [
        ...c.stacks,
        {
          id: uniqueId(slugify(suggestion.name), c.stacks.map((s) => s.id)),
          name: suggestion.name,
          color: stackColors[0],
          units: suggestion.units,
          startOnLaunch: false,
        },
      ],
    }));
    onShowStacks();
  };
  const dismiss = () => {
    setDismissed(true);
    rememberSuggestionDismissed();
  };

  const filterOptions: SegmentOption<StatusFilter>[] = [
    { value: 'all', label: t('common.all'), count: counts.all },
    { value: 'active', label: t('services.filterActive'), count: counts.active },
    { value: 'stopped', label: t('services.filterStopped'), count: counts.stopped },
    ...(counts.failed > 0 ? [{ value: 'failed' as const, label: t('services.filterFailed'), count: counts.failed }] : []),
  ];

  return (
    <>
      <PageHeader
        title={t('services.title')}
        subtitle={list ? t('services.summary', { active: counts.active, total: counts.all }) : ' '}
        actions={
          <SegmentedControl
            aria-label={t('services.title')}
            value={view}
            onChange={setView}
            options={[
              { value: 'dev', label: t('services.viewDev') },
              { value: 'all', label: t('services.viewAll') },
            ]}
          />
        }
        extra={
          <div ref={toolbar} className="flex flex-wrap items-center gap-3">
            <SearchField value={search} onChange={setSearch} className="w-full max-w-sm" />
            <SegmentedControl aria-label={t('common.all')} value={filter} onChange={setFilter} options={filterOptions} />
          </div>
        }
      />
      <div className="px-8 pb-8">
        <Unfold show={bannerDue}>
          {suggestion && list && (
            <StackSuggestionBanner suggestion={suggestion} services={list} onCreate={createSuggested} onDismiss={dismiss} />
          )}
        </Unfold>
        {services.isPending ? (
          <ServiceGrid>
            {Array.from({ length: 6 }, (_, i) => (
              <Skeleton key={i} className="h-44 rounded-2xl" />
            ))}
          </ServiceGrid>
        ) : services.isError ? (
          <EmptyState
            icon={<TriangleAlert />}
            title={t('services.loadError')}
            hint={describeError(t, services.error)}
            action={
              <Button variant="outline" onClick={() => void services.refetch()}>
                {t('common.retry')}
              </Button>
            }
          />
        ) : groups.length === 0 ? (
          <EmptyState icon={<SearchX />} title={t('services.empty')} hint={t('services.emptyHint')} />
        ) : (
          <ServiceGroups
            groups={groups}
            favorites={favorites}
            entering={entering}
            onToggleFavorite={toggleFavorite}
            onOpenDetails={openDetails}
          />
        )}
      </div>
      {openUnit !== undefined && (
        <LoadBoundary away={{ close: closeDetails, reopen: () => openDetails(openUnit) }}>
          <Suspense>
            <detailsSheet.Component
              unit={openUnit}
              favorite={favorites.has(openUnit)}
              onToggleFavorite={toggleFavorite}
              onClose={closeDetails}
              // Opened from a toast or from a card no longer shown: the unit's card, else the search.
              fallbackFocus={() => detailsButtonOf(openUnit) ?? toolbar.current?.querySelector('input')}
            />
          </Suspense>
        </LoadBoundary>
      )}
    </>
  );
}
