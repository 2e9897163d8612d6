import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';
import { useMutation, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { toast } from '../components/ui/toast';
import { api } from '.';
import { listenEvent } from '../bridge';
import { describeError } from '../lib/errors';
import { saveAndShowConfig } from './configSaves';
import { queryKeys } from './queryClient';
import type { AppConfig } from './types';

export function useConfig() {
  return useQuery({ queryKey: queryKeys.config, queryFn: api.getConfig, staleTime: Infinity });
}

/**
 * Returns a function that applies an updater to the cached configuration,
 * shows the result at once and saves it whole. A failed save shows a toast,
 * and once the saves in flight are answered the page shows what the file holds.
 */
export function useUpdateConfig(): (updater: (config: AppConfig) => AppConfig) => void {
  const client = useQueryClient();
  const { t } = useTranslation();
  const mutation = useMutation({
    mutationFn: (next: AppConfig) => saveAndShowConfig(client, next),
    onMutate: () => client.cancelQueries({ queryKey: queryKeys.config }),
    onError: (error) => {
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

/** Lists the services again; resolves once a listing begun by this call, or joined by it, has ended. */
function listServicesAgain(client: QueryClient): Promise<void> {
  return client.invalidateQueries({ queryKey: queryKeys.services }, { cancelRefetch: false });
}

/**
 * Resolves once the service listing that runs now has ended or paused; undefined when none runs.
 * A paused listing (its retry waits for the window to be shown again) asks systemd afresh when it
 * goes on, so it will show the change: nothing waits for it.
 */
function runningListingEnded(client: QueryClient): Promise<void> | undefined {
  const cache = client.getQueryCache();
  const query = cache.find({ queryKey: queryKeys.services, exact: true });
  if (query?.state.fetchStatus !== 'fetching') return undefined;
  return new Promise((resolve) => {
    const stop = cache.subscribe(() => {
      if (query.state.fetchStatus === 'fetching') return;
      stop();
      resolve();
    });
  });
}

interface RefreshState {
  /** The request of the current task, decided once all its callers have asked. */
  asked?: Promise<void>;
  /** The listing that follows the running one. */
  owed?: Promise<void>;
}

const refreshStates = new WeakMap<QueryClient, RefreshState>();

function refreshStateOf(client: QueryClient): RefreshState {
  let state = refreshStates.get(client);
  if (!state) refreshStates.set(client, (state = {}));
  return state;
}

/**
 * Brings the service list up to date with a change that has just happened.
 * One listing runs at a time and no change is lost: a listing already running
 * began before the change, so one more follows it, however many refreshes are
 * asked for meanwhile. The callers of one task (every subscriber of one event,
 * mutations settling together) count as one. Resolves once the listing that
 * shows the change has ended, so a settling action stays pending until then.
 */
export function refreshServices(client: QueryClient): Promise<void> {
  const state = refreshStateOf(client);
  state.asked ??= Promise.resolve().then(() => {
    state.asked = undefined;
    if (state.owed) return state.owed;
    const ended = runningListingEnded(client);
    if (!ended) return listServicesAgain(client);
    return (state.owed = ended.then(() => {
      state.owed = undefined;
      return listServicesAgain(client);
    }));
  });
  return state.asked;
}

/**
 * Brings the page up to date once an action on these units has settled: the service list, then
 * the details and logs shown of them, whatever their state. A restart keeps the state, and so the
 * keys, the same; and a fetch begun during the job may hold the old process, so it starts again.
 * The action's answer comes after its job has ended, so every fetch begun now sees the result.
 */
export function refreshAfterAction(client: QueryClient, units: readonly string[]): Promise<void> {
  return refreshServices(client).then(() => {
    for (const unit of units) {
      for (const queryKey of queryKeys.unitViews(unit)) void client.invalidateQueries({ queryKey });
    }
  });
}

export function useServices() {
  const client = useQueryClient();
  useEventSubscription<null>('services-changed', () => {
    void refreshServices(client);
  });
  return useQuery({ queryKey: queryKeys.services, queryFn: api.listServices });
}
