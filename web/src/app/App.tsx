import { startTransition, Suspense, useCallback, useEffect, useLayoutEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useConfig, useServices } from '../api/hooks';
import { trackOpeners } from '../components/ui/openers';
import { LoadBoundary } from '../components/ui/LoadBoundary';
import { Toasts } from '../components/ui/Toasts';
import { preloadTooltip, TooltipProvider } from '../components/ui/Tooltip';
import { resolveLanguage } from '../i18n';
import { TranslationProvider } from '../i18n/useT';
import { cn } from '../lib/cn';
import { lazyComponent, usePreload } from '../lib/lazy';
import { aLayerIsOpen } from '../lib/openLayers';
import { markStartup } from '../lib/startup';
import { DarkModeContext, startTheme, useTheme } from '../lib/theme';
import { ServicesPage } from '../pages/services/ServicesPage';
import { pageForShortcut, type PageId } from './nav';
import { Sidebar } from './Sidebar';
import { useStackFinishedToasts } from './useStackFinishedToasts';

// The services page comes with the first paint; the others load after it.
const stacks = lazyComponent(() => import('../pages/stacks/StacksPage').then((module) => module.StacksPage));
const processes = lazyComponent(() => import('../pages/processes/ProcessesPage').then((module) => module.ProcessesPage));
const settings = lazyComponent(() => import('../pages/settings/SettingsPage').then((module) => module.SettingsPage));

function usePageShortcuts(page: PageId, setPage: (page: PageId) => void): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const target = pageForShortcut(event);
      if (!target || aLayerIsOpen()) return;
      event.preventDefault();
      if (target === page) return;
      // The page that holds the focus goes with the switch: the focus moves to the new page's entry
      // in the sidebar, where a click on it would have left it.
      const focused = document.activeElement;
      if (!focused || focused === document.body || document.getElementById('main')?.contains(focused)) {
        document.querySelector<HTMLElement>(`nav [data-page="${target}"]`)?.focus();
      }
      setPage(target);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [page, setPage]);
}

/** Follows the language setting; true once the page speaks the language the configuration chooses. */
function useLanguageSetting(language: string | undefined, loaded: boolean, failed: boolean): boolean {
  const { i18n } = useTranslation();
  useEffect(() => {
    if (!loaded) return;
    const next = resolveLanguage(language);
    if (i18n.language !== next) void i18n.changeLanguage(next);
    document.documentElement.lang = next;
  }, [language, loaded, i18n]);
  // Without a configuration the page keeps the automatic language it started with.
  return failed || (loaded && i18n.language === resolveLanguage(language));
}

/**
 * What the main area shows: a page, and on the services page the unit whose details are open. The
 * unit lives here, not in the page, so that a toast's action can show a unit's details after the
 * user has left the page it came from.
 */
interface View {
  page: PageId;
  details?: string;
}

export function App() {
  const [view, setView] = useState<View>({ page: 'services' });
  const { page } = view;
  // A page renders in slices instead of one long task, and the old page stays
  // up while a new one loads its code. Leaving a page forgets its open sheet.
  const setPage = useCallback(
    (next: PageId) => startTransition(() => setView((current) => (current.page === next ? current : { page: next }))),
    [],
  );
  const showDetails = useCallback((unit: string) => setView({ page: 'services', details: unit }), []);
  const closeDetails = useCallback(() => setView((current) => ({ page: current.page })), []);
  useEffect(trackOpeners, []);
  const config = useConfig();
  const services = useServices();
  const dark = useTheme(config.data?.settings.theme ?? startTheme());
  const languageSettled = useLanguageSetting(config.data?.settings.language, config.data !== undefined, config.isError);
  useStackFinishedToasts(languageSettled);
  usePageShortcuts(page, setPage);
  usePreload(stacks.preload, processes.preload, settings.preload, preloadTooltip);
  const showStacks = useCallback(() => setPage('stacks'), [setPage]);
  useLayoutEffect(() => markStartup('first-render'), []);

  return (
    <DarkModeContext.Provider value={dark}>
      <TranslationProvider>
        <TooltipProvider delayDuration={400}>
          <div className="flex h-full">
            <Sidebar page={page} onNavigate={setPage} services={services.data} servicesFailed={services.isError} />
            <main id="main" className="min-w-0 flex-1 overflow-y-auto">
              {/* Outside the keyed page, so a switch keeps the old page until the new one has loaded. */}
              <Suspense>
                <div key={page} className={cn('animate-fade-in', page === 'processes' && 'h-full')}>
                  {page === 'services' && (
                    <ServicesPage
                      onShowStacks={showStacks}
                      openUnit={view.details}
                      onOpenDetails={showDetails}
                      onCloseDetails={closeDetails}
                    />
                  )}
                  <LoadBoundary>
                    {page === 'stacks' && <stacks.Component />}
                    {page === 'processes' && <processes.Component />}
                    {page === 'settings' && <settings.Component />}
                  </LoadBoundary>
                </div>
              </Suspense>
            </main>
          </div>
          <Toasts dark={dark} />
        </TooltipProvider>
      </TranslationProvider>
    </DarkModeContext.Provider>
  );
}
