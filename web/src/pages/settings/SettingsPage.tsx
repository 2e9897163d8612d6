import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Info, KeyRound, Palette, Rocket, ShieldAlert } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { toast } from '../../components/ui/toast';
import { isAutostartEnabled, setAutostartEnabled } from '../../api';
import { useConfig, useUpdateConfig } from '../../api/hooks';
import { queryKeys } from '../../api/queryClient';
import type { Settings } from '../../api/types';
import { insideShell } from '../../bridge';
import { CopyCommand } from '../../components/ui/CopyCommand';
import { PageHeader } from '../../components/ui/PageHeader';
import { SegmentedControl } from '../../components/ui/SegmentedControl';
import { Switch } from '../../components/ui/Switch';
import { describeError } from '../../lib/errors';
import { SettingsRow, SettingsSection } from './SettingsSection';

export const appVersion = '0.1.0';

type LanguageChoice = 'auto' | 'es' | 'en';
type ThemeChoice = 'system' | 'light' | 'dark';

function useAutostart() {
  const client = useQueryClient();
  const { t } = useTranslation();
  const query = useQuery({ queryKey: queryKeys.autostart, queryFn: isAutostartEnabled });
  const change = useMutation({
    mutationFn: (on: boolean) => setAutostartEnabled(on),
    onError: (error) => {
      toast.error(describeError(t, error));
    },
    onSettled: () => client.invalidateQueries({ queryKey: queryKeys.autostart }),
  });
  return { query, change };
}

export function SettingsPage() {
  const { t } = useTranslation();
  const config = useConfig();
  const updateConfig = useUpdateConfig();
  const autostart = useAutostart();
  if (!config.data) return null;
  const settings = config.data.settings;
  const saveSetting = <K extends keyof Settings>(key: K, value: Settings[K]) =>
    updateConfig((c) => ({ ...c, settings: { ...c.settings, [key]: value } }));

  return (
    <>
      <PageHeader title={t('settings.title')} />
      <div className="flex max-w-3xl flex-col gap-6 px-8 pb-8">
        <SettingsSection icon={<Palette />} title={t('settings.appearance')}>
          <SettingsRow label={t('settings.theme')}>
            <SegmentedControl<ThemeChoice>
              aria-label={t('settings.theme')}
              value={settings.theme as ThemeChoice}
              onChange={(v) => saveSetting('theme', v)}
              options={[
                { value: 'system', label: t('settings.themeSystem') },
                { value: 'light', label: t('settings.themeLight') },
                { value: 'dark', label: t('settings.themeDark') },
              ]}
            />
          </SettingsRow>
          <SettingsRow label={t('settings.language')}>
            <SegmentedControl<LanguageChoice>
              aria-label={t('settings.language')}
              value={settings.language === '' ? 'auto' : (settings.language as LanguageChoice)}
              onChange={(v) => saveSetting('language', v === 'auto' ? '' : v)}
              options={[
                { value: 'auto', label: t('settings.languageAuto') },
                { value: 'es', label: 'Español' },
                { value: 'en', label: 'English' },
              ]}
            />
          </SettingsRow>
        </SettingsSection>
        <SettingsSection icon={<Rocket />} title={t('settings.startup')}>
          <SettingsRow label={t('settings.autostart')} hint={t('settings.autostartHint')}>
            <Switch
              tone="accent"
              aria-label={t('settings.autostart')}
              checked={autostart.query.data ?? false}
              disabled={!insideShell || autostart.query.isPending}
              loading={autostart.change.isPending}
              onCheckedChange={(on) => autostart.change.mutate(on)}
            />
          </SettingsRow>
          <SettingsRow label={t('settings.closeToTray')} hint={t('settings.closeToTrayHint')}>
            <Switch
              tone="accent"
              aria-label={t('settings.closeToTray')}
              checked={settings.closeToTray}
              onCheckedChange={(on) => saveSetting('closeToTray', on)}
            />
          </SettingsRow>
        </SettingsSection>
        <SettingsSection icon={<KeyRound />} title={t('settings.permissions')}>
          <div className="flex flex-col gap-3 p-5">
            <p className="font-medium">{t('settings.passwordless')}</p>
            <p className="text-sm text-muted">{t('settings.passwordlessBody')}</p>
            <CopyCommand command="sudo usermod -aG service-halvern $USER" />
            <p className="flex items-center gap-2 text-[13px] text-warning">
              <ShieldAlert className="size-4 shrink-0" />
              {t('settings.passwordlessWarning')}
            </p>
          </div>
        </SettingsSection>
        <SettingsSection icon={<Info />} title={t('settings.about')}>
          <div className="flex items-center gap-4 px-5 py-4">
            <img src="/icon.png" alt="" className="w-12 rounded-xl" />
            <div>
              <p className="font-semibold">Service Halvern</p>
              <p className="text-sm text-muted">{t('settings.version', { version: appVersion })}</p>
            </div>
          </div>
        </SettingsSection>
      </div>
    </>
  );
}
