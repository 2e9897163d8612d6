import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from '../components/ui/toast';
import { useEventSubscription } from '../api/hooks';
import type { StackFinishedPayload } from '../api/types';

/**
 * Runs started from the tray or at launch report back through this event. A launch run may end
 * before the configuration has chosen the page's language: its result waits until
 * `languageSettled`, so it is worded in that language and not in the one the page started with.
 */
export function useStackFinishedToasts(languageSettled: boolean): void {
  const { t } = useTranslation();
  const waiting = useRef<StackFinishedPayload[]>([]);
  const show = (payload: StackFinishedPayload) => {
    const name = payload.stack;
    if (payload.failed.length > 0) {
      toast.error(t('stacks.partial', { name, units: payload.failed.join(', ') }));
    } else {
      toast.success(t(payload.action === 'stop' ? 'stacks.stopped' : 'stacks.started', { name }));
    }
  };
  useEventSubscription<StackFinishedPayload>('stack-finished', (payload) => {
    if (languageSettled) show(payload);
    else waiting.current.push(payload);
  });
  useEffect(() => {
    if (languageSettled) waiting.current.splice(0).forEach(show);
    // Only the settling matters: `show` is new with every render.
  }, [languageSettled]);
}
