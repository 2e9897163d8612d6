import { useMutation, useQueryClient } from '@tanstack/react-query';
import { toast } from '../../components/ui/toast';
import { api } from '../../api';
import { refreshAfterAction } from '../../api/hooks';
import type { ServiceAction, ServiceInfo } from '../../api/types';
import { coreErrorKind, describeError } from '../../lib/errors';
import { actionToastKeys } from './model';
import { useT } from '../../i18n/useT';

export function useServiceAction(openDetails?: (unit: string) => void) {
  const client = useQueryClient();
  const t = useT();
  return useMutation({
    mutationKey: ['service-action'],
    mutationFn: ({ service, action }: { service: ServiceInfo; action: ServiceAction }) =>
      api.serviceAction(service.name, action),
    onSuccess: (_result, { service, action }) => {
      toast.success(t(actionToastKeys[action], { name: service.displayName }));
    },
    onError: (error, { service }) => {
      const offerLogs = coreErrorKind(error) === 'jobFailed' && openDetails !== undefined;
      toast.error(service.displayName, {
        description: describeError(t, error),
        action: offerLogs ? { label: t('services.viewLogs'), onClick: () => openDetails(service.name) } : undefined,
      });
    },
    onSettled: (_result, _error, { service }) => refreshAfterAction(client, [service.name]),
  });
}

export function useServiceEnable() {
  const client = useQueryClient();
  const t = useT();
  return useMutation({
    mutationKey: ['service-enable'],
    mutationFn: ({ service, enabled }: { service: ServiceInfo; enabled: boolean }) =>
      api.setServiceEnabled(service.name, enabled),
    onSuccess: (_result, { service, enabled }) => {
      toast.success(t(enabled ? 'services.bootEnabled' : 'services.bootDisabled', { name: service.displayName }));
    },
    onError: (error, { service }) => {
      toast.error(service.displayName, { description: describeError(t, error) });
    },
    onSettled: (_result, _error, { service }) => refreshAfterAction(client, [service.name]),
  });
}

/** What a card or panel shows while its own action runs. */
export function pendingView(service: ServiceInfo, pendingAction: ServiceAction | undefined) {
  const running = service.activeState === 'active' || service.activeState === 'reloading';
  if (pendingAction === undefined) return { running, switchOn: running, shownState: service.activeState as string };
  return {
    running,
    switchOn: pendingAction !== 'stop',
    shownState: pendingAction === 'stop' ? 'deactivating' : 'activating',
  };
}
