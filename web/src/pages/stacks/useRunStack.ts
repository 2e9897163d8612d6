import { useMutation, useMutationState, useQueryClient, type MutationFilters, type QueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { api } from '../../api';
import { refreshAfterAction } from '../../api/hooks';
import type { Stack, StackAction } from '../../api/types';
import { describeError } from '../../lib/errors';
import { unitDisplayName } from './stacks';

interface StackRun {
  stack: Stack;
  action: StackAction;
}

const stackMutationKey = ['stack'];

export function useRunStack() {
  const client = useQueryClient();
  const { t } = useTranslation();
  return useMutation({
    mutationKey: stackMutationKey,
    mutationFn: ({ stack, action }: StackRun) => api.runStack(stack.id, action),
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
const pendingRunsOf = (stackId: string): MutationFilters => ({
  mutationKey: stackMutationKey,
  status: 'pending',
  predicate: (mutation) => (mutation.state.variables as StackRun | undefined)?.stack.id === stackId,
});

const isRunning = (client: QueryClient, stackId: string) => client.isMutating(pendingRunsOf(stackId)) > 0;

/**
 * A stack's run: the action in progress, if any, and a way to start one while none is. The run lives
 * in the query client, not in the page, so leaving the page and coming back still shows it.
 */
export function useStackRun(stack: Stack): { running?: StackAction; start: (action: StackAction) => void } {
  const client = useQueryClient();
  const run = useRunStack();
  const [running] = useMutationState({
    filters: pendingRunsOf(stack.id),
    select: (mutation) => (mutation.state.variables as StackRun).action,
  });
  const start = (action: StackAction) => {
    if (!isRunning(client, stack.id)) run.mutate({ stack, action });
  };
  return { running, start };
}
