import { memo, useLayoutEffect, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { toast } from '../../components/ui/toast';
import { api } from '../../api';
import { queryKeys } from '../../api/queryClient';
import type { ProcessInfo } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { Dialog } from '../../components/ui/Dialog';
import { describeError } from '../../lib/errors';

/**
 * Kill calls in flight, by pid. A call outlives its dialog (cancel stays available while an
 * authorisation prompt is open), so a dialog opened for another process must not show it.
 */
function useKillCalls(onKilled: (target: ProcessInfo) => void) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [running, setRunning] = useState<ReadonlySet<number>>(() => new Set());
  const finish = (pid: number) =>
    setRunning((current) => {
      const next = new Set(current);
      next.delete(pid);
      return next;
    });
  const start = async (target: ProcessInfo, force: boolean) => {
    setRunning((current) => new Set(current).add(target.pid));
    try {
      await api.killProcess(target.pid, force);
      toast.success(t('processes.terminated', { name: target.name }));
      onKilled(target);
      void client.refetchQueries({ queryKey: queryKeys.processes });
    } catch (error) {
      toast.error(describeError(t, error));
    } finally {
      finish(target.pid);
    }
  };
  return { isRunning: (pid: number) => running.has(pid), start };
}

/**
 * The terminate button of a process's row, found again where the list has put a new row in its
 * place; with the row gone, the page's search field.
 */
const terminateButtonOf = (pid: number) =>
  document.querySelector<HTMLElement>(`[role=row][data-pid="${pid}"] button`) ??
  document.querySelector<HTMLElement>('main input[type=search]');

interface KillProcessDialogProps {
  process: ProcessInfo | undefined;
  onClose: () => void;
}

// Not rendered again by every poll of the page around it: it shows the process it was opened for.
export const KillProcessDialog = memo(function KillProcessDialog({ process, onClose }: KillProcessDialogProps) {
  const { t } = useTranslation();
  // The process shown when a call settles, which may no longer be the one the call was for.
  const shown = useRef(process);
  useLayoutEffect(() => {
    shown.current = process;
  });
  const calls = useKillCalls((target) => {
    if (shown.current?.pid === target.pid) onClose();
  });
  const pending = process !== undefined && calls.isRunning(process.pid);
  const end = (force: boolean) => process && void calls.start(process, force);
  return (
    <Dialog
      open={process !== undefined}
      onOpenChange={(open) => !open && onClose()}
      fallbackFocus={() => process && terminateButtonOf(process.pid)}
      title={t('processes.terminateTitle', { name: process?.name ?? '', pid: process?.pid ?? '' })}
      description={t('processes.terminateBody')}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            {t('common.cancel')}
          </Button>
          <Button variant="outline" className="text-danger" disabled={pending} onClick={() => end(true)}>
            {t('processes.forceKill')}
          </Button>
          <Button variant="danger" loading={pending} onClick={() => end(false)}>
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
});
