import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { useEventSubscription } from '../api/hooks';
import type { StackFinishedPayload } from '../api/types';

/** Runs started from the tray or at launch report back through this event. */
export function useStackFinishedToasts(): void {
  const { t } = useTranslation();
  useEventSubscription<StackFinishedPayload>('stack-finished', (payload) => {
    const name = payload.stack;
    if (payload.failed.length > 0) {
      toast.error(t('stacks.partial', { name, units: payload.failed.join(', ') }));
    } else {
      toast.success(t(payload.action === 'stop' ? 'stacks.stopped' : 'stacks.started', { name }));
    }
  });
}
