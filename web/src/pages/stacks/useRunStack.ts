import { useMutation, useMutationState, useQueryClient, type MutationFilters, type QueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { toast } from '../../components/ui/toast';
import { api } from '../../api';
import { refreshAfterAction } from '../../api/hooks';
import { queryKeys } from '../../api/queryClient';
import type { AppConfig, Stack, StackAction } from '../../api/types';
import { describeError } from '../../lib/errors';
import { placeOf, unitDisplayName, type StackPlace } from './stacks';

interface StackRun {
  stack: Stack;
  action: StackAction;
  /** Stacks may share an id: how many with this id stand before it when the run was asked for. */
  sameIdBefore?: number;
}

/** Where a stack stands in the configuration: stacks may share an id. */
const placeIn = (client: QueryClient, stack: Stack): StackPlace =>
  placeOf(client.getQueryData<AppConfig>(queryKeys.config)?.stacks ?? [], stack);

const stackMutationKey = ['stack'];

export function useRunStack() {
  const client = useQueryClient();
  const { t } = useTranslation();
  return useMutation({
    mutationKey: stackMutationKey,
    mutationFn: ({ stack, action, sameIdBefore = 0 }: StackRun) => api.runStack(stack.id, action, sameIdBefore),
    onSuccess: (outcomes, { stack, action }) => {
      const failed = outcomes.filter((o) => !o.ok);
      if (failed.length === 0) {
        toast.success(t(action === 'stop' ? 'stacks.stopped' : 'stacks.started', { name: stack.name }));
        return;
      }
      const units = failed.map((o) => unitDisplayName(client, o.unit)).join(', ');
      toast.error(t('stacks.partial', { name: stack.name, units }), {
        description: describeError(t, failed[0].error),
      });
    },
    onError: (error, { stack }) => {
      toast.error(stack.name, { description: describeError(t, error) });
    },
    onSettled: (_outcomes, _error, { stack }) => refreshAfterAction(client, stack.units),
  });
}

/** Runs of this stack still in progress, as the query client's mutation cache holds them. */
const pendingRunsOf = (client: QueryClient, stack: Stack): MutationFilters => {
  const place = placeIn(client, stack);
  return {
    mutationKey: stackMutationKey,
    status: 'pending',
    predicate: (mutation) => {
      const run = mutation.state.variables as StackRun | undefined;
      return run?.stack.id === place.id && (run.sameIdBefore ?? 0) === place.sameIdBefore;
    },
  };
};

const isRunning = (client: QueryClient, stack: Stack) => client.isMutating(pendingRunsOf(client, stack)) > 0;

/**
 * A stack's run: the action in progress, if any, and a way to start one while none is. The run lives
 * in the query client, not in the page, so leaving the page and coming back still shows it.
 */
export function useStackRun(stack: Stack): { running?: StackAction; start: (action: StackAction) => void } {
  const client = useQueryClient();
  const run = useRunStack();
  const [running] = useMutationState({
    filters: pendingRunsOf(client, stack),
    select: (mutation) => (mutation.state.variables as StackRun).action,
  });
  const start = (action: StackAction) => {
    if (!isRunning(client, stack)) run.mutate({ stack, action, sameIdBefore: placeIn(client, stack).sameIdBefore });
  };
  return { running, start };
}
