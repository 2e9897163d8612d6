import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';
import { useMutation, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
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

/**
 * Subscribes for as long as the caller is mounted, even if unmounted before the
 * subscription resolves. The subscription is made once per event name; each
 * payload goes to the handler of the caller's latest render, so it sees the
 * current language and state.
 */
export function useEventSubscription<P>(
  event: 'services-changed' | 'stack-finished',
  handler: (payload: P) => void,
): void {
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let gone = false;
    void listenEvent<P>(event, (payload) => latest.current(payload)).then((stop) => {
      if (gone) stop();
      else unlisten = stop;
    });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [event]);
}

/**
 * Marks the service list stale and fetches it unless a fetch is already
 * running: every subscriber of one event and every settling action asks for
 * it, and each listing costs the back end two manager calls.
 */
export function refreshServices(client: QueryClient): Promise<void> {
  return client.invalidateQueries({ queryKey: queryKeys.services }, { cancelRefetch: false });
}

export function useServices() {
  const client = useQueryClient();
  useEventSubscription<null>('services-changed', () => {
    void refreshServices(client);
  });
  return useQuery({ queryKey: queryKeys.services, queryFn: api.listServices });
}
