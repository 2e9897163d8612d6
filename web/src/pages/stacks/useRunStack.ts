import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { api } from '../../api';
import { refreshAfterAction } from '../../api/hooks';
import { queryKeys } from '../../api/queryClient';
import type { AppConfig, Stack, StackAction } from '../../api/types';
import { describeError } from '../../lib/errors';
import { placeOf, unitDisplayName } from './stacks';

export function useRunStack() {
  const client = useQueryClient();
  const { t } = useTranslation();
  return useMutation({
    mutationKey: ['stack'],
    mutationFn: ({ stack, action }: { stack: Stack; action: StackAction }) =>
      api.runStack(stack.id, action, placeOf(client.getQueryData<AppConfig>(queryKeys.config)?.stacks ?? [], stack).sameIdBefore),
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
