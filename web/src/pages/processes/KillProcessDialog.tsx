import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { api } from '../../api';
import { queryKeys } from '../../api/queryClient';
import type { ProcessInfo } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { Dialog } from '../../components/ui/Dialog';
import { describeError } from '../../lib/errors';

interface KillProcessDialogProps {
  process: ProcessInfo | undefined;
  onClose: () => void;
}

export function KillProcessDialog({ process, onClose }: KillProcessDialogProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const kill = useMutation({
    mutationFn: ({ target, force }: { target: ProcessInfo; force: boolean }) => api.killProcess(target.pid, force),
    onSuccess: (_r, { target }) => {
      toast.success(t('processes.terminated', { name: target.name }));
      onClose();
      void client.refetchQueries({ queryKey: queryKeys.processes });
    },
    onError: (error) => {
      toast.error(describeError(t, error));
    },
  });
  const end = (force: boolean) => process && kill.mutate({ target: process, force });
  return (
    <Dialog
      open={process !== undefined}
      onOpenChange={(open) => !open && onClose()}
      title={t('processes.terminateTitle', { name: process?.name ?? '', pid: process?.pid ?? '' })}
      description={t('processes.terminateBody')}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            {t('common.cancel')}
          </Button>
          <Button
            variant="outline"
            className="text-danger"
            disabled={kill.isPending}
            onClick={() => end(true)}
          >
            {t('processes.forceKill')}
          </Button>
          <Button variant="danger" loading={kill.isPending} onClick={() => end(false)}>
            {t('processes.terminate')}
          </Button>
        </>
      }
    >
      {process?.command && (
        <pre className="selectable rounded-lg bg-surface-2 p-3 font-mono text-xs break-all whitespace-pre-wrap">{process.command}</pre>
      )}
    </Dialog>
  );
}
