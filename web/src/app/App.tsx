import { startTransition, useCallback, useEffect, useState } from 'react';
import { LazyMotion, MotionConfig } from 'motion/react';
import { useTranslation } from 'react-i18next';
import { Toaster } from 'sonner';
import { useConfig, useServices } from '../api/hooks';
import { TooltipProvider } from '../components/ui/Tooltip';
import { resolveLanguage } from '../i18n';
import { cn } from '../lib/cn';
import { DarkModeContext, useTheme } from '../lib/theme';
import { ServicesPage } from '../pages/services/ServicesPage';
import { StacksPage } from '../pages/stacks/StacksPage';
import { ProcessesPage } from '../pages/processes/ProcessesPage';
import { SettingsPage } from '../pages/settings/SettingsPage';
import { pageForShortcut, type PageId } from './nav';
import { Sidebar } from './Sidebar';
import { useStackFinishedToasts } from './useStackFinishedToasts';

const loadMotionFeatures = () => import('./motionFeatures').then((module) => module.default);


function usePageShortcuts(setPage: (page: PageId) => void): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const target = pageForShortcut(event);
      if (!target) return;
      event.preventDefault();
      setPage(target);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [setPage]);
}

function useLanguageSetting(language: string | undefined, loaded: boolean): void {
  const { i18n } = useTranslation();
  useEffect(() => {
    if (!loaded) return;
    const next = resolveLanguage(language);
    if (i18n.language !== next) void i18n.changeLanguage(next);
    document.documentElement.lang = next;
  }, [language, loaded, i18n]);
}

export function App() {
  const [page, setPageNow] = useState<PageId>('services');
  // A page with hundreds of cards renders in slices instead of one long task.
  const setPage = useCallback((next: PageId) => startTransition(() => setPageNow(next)), []);
  const config = useConfig();
  const services = useServices();
  const dark = useTheme(config.data?.settings.theme ?? 'system');
  useLanguageSetting(config.data?.settings.language, config.data !== undefined);
  useStackFinishedToasts();
  usePageShortcuts(setPage);
  const showStacks = useCallback(() => setPage('stacks'), [setPage]);

  return (
    <DarkModeContext.Provider value={dark}>
      <LazyMotion features={loadMotionFeatures} strict>
        <MotionConfig reducedMotion="user">
          <TooltipProvider delayDuration={400}>
            <div className="flex h-full">
              <Sidebar
                page={page}
                onNavigate={setPage}
                services={services.data}
                servicesFailed={services.isError}
              />
              <main id="main" className="min-w-0 flex-1 overflow-y-auto">
                <div key={page} className={cn('animate-fade-in', page === 'processes' && 'h-full')}>
                  {page === 'services' && <ServicesPage onShowStacks={showStacks} />}
                  {page === 'stacks' && <StacksPage />}
                  {page === 'processes' && <ProcessesPage />}
                  {page === 'settings' && <SettingsPage />}
                </div>
              </main>
            </div>
            <Toaster
              position="bottom-right"
              dir="ltr"
              richColors
              closeButton
              theme={dark ? 'dark' : 'light'}
              toastOptions={{ className: 'font-sans' }}
            />
          </TooltipProvider>
        </MotionConfig>
      </LazyMotion>
    </DarkModeContext.Provider>
  );
}
