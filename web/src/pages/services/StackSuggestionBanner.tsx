import { Layers } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { ServiceInfo } from '../../api/types';
import { ServiceIcon } from '../../components/service-icon/ServiceIcon';
import { Button } from '../../components/ui/Button';
import type { StackSuggestion } from './suggestion';

interface StackSuggestionBannerProps {
  suggestion: StackSuggestion;
  services: readonly ServiceInfo[];
  onCreate: () => void;
  onDismiss: () => void;
}

// The list follows the web view's own locale, not the page language.
const listFormat = new Intl.ListFormat(undefined, { style: 'long', type: 'conjunction' });

export function StackSuggestionBanner({ suggestion, services, onCreate, onDismiss }: StackSuggestionBannerProps) {
  const { t } = useTranslation();
  const members = suggestion.units
    .map((unit) => services.find((s) => s.name === unit))
    .filter((s): s is ServiceInfo => s !== undefined);
  return (
    <section
      aria-label={t('suggestion.title')}
      className="mb-6 overflow-hidden rounded-2xl border border-accent/20 bg-gradient-to-r from-accent-soft to-surface"
    >
      <div className="flex flex-wrap items-center gap-4 p-4">
        <div className="flex -space-x-2">
          {members.map((s) => (
            <ServiceIcon key={s.name} icon={s.icon} size="md" className="bg-surface ring-2 ring-background" />
          ))}
        </div>
        <div className="min-w-60 flex-1">
          <p className="flex items-center gap-1.5 font-semibold">
            <Layers className="size-4 text-accent" />
            {t('suggestion.title')}
          </p>
          <p className="mt-0.5 text-sm text-muted">
            {t('suggestion.body', { units: listFormat.format(members.map((s) => s.displayName)) })}
          </p>
        </div>
        <div className="flex items-center gap-2">
          <Button variant="ghost" onClick={onDismiss}>
            {t('suggestion.dismiss')}
          </Button>
          <Button variant="primary" onClick={onCreate}>
            {t('suggestion.create', { name: suggestion.name })}
          </Button>
        </div>
      </div>
    </section>
  );
}
