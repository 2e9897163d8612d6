import { useCallback, useEffect } from 'react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { api } from '.';
import { listenEvent } from '../bridge';
import { describeError } from '../lib/errors';
import { queryKeys } from './queryClient';
import type { AppConfig } from './types';

export function useConfig() {
  return useQuery({ queryKey: queryKeys.config, queryFn: api.getConfig, staleTime: Infinity });
}

/**
 * Returns a function that applies an updater to the cached configuration,
 * shows the result at once and saves it whole; a failed save puts the
 * previous value back.
 */
export function useUpdateConfig(): (updater: (config: AppConfig) => AppConfig) => void {
  const client = useQueryClient();
  const { t } = useTranslation();
  const mutation = useMutation({
    mutationFn: (next: AppConfig) => api.saveConfig(next),
    onMutate: async (next: AppConfig) => {
      await client.cancelQueries({ queryKey: queryKeys.config });
      const previous = client.getQueryData<AppConfig>(queryKeys.config);
      client.setQueryData(queryKeys.config, next);
      return { previous };
    },
    onError: (error, _next, context) => {
      if (context?.previous) client.setQueryData(queryKeys.config, context.previous);
      toast.error(describeError(t, error));
    },
  });
  const { mutate } = mutation;
  return useCallback(
    (updater: (config: AppConfig) => AppConfig) => {
      const current = client.getQueryData<AppConfig>(queryKeys.config);
      if (!current) return;
      mutate(updater(current));
    },
    [client, mutate],
  );
}

/** Subscribes for as long as the caller is mounted, even if unmounted before the subscription resolves. */
export function useEventSubscription<P>(
  event: 'services-changed' | 'stack-finished',
  handler: (payload: P) => void,
): void {
  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let gone = false;
    void listenEvent<P>(event, handler).then((stop) => {
      if (gone) stop();
      else unlisten = stop;
    });
    return () => {
      gone = true;
      unlisten?.();
    };
    // The handler is captured once per subscription on purpose.
  }, [event]);
}

export function useServices() {
  const client = useQueryClient();
  useEventSubscription<null>('services-changed', () => {
    void client.invalidateQueries({ queryKey: queryKeys.services });
  });
  return useQuery({ queryKey: queryKeys.services, queryFn: api.listServices });
}
