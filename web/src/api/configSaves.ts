import type { QueryClient } from '@tanstack/react-query';
import { api } from '.';
import { queryKeys } from './queryClient';
import type { AppConfig } from './types';

/**
 * The configuration saves of one page. The back end writes saves one after the other in the order
 * they were sent, so the file holds the latest sent save that succeeded, or what it held before
 * them; their answers may come back in any order.
 */
interface Saves {
  /** How many saves have been sent; a save's number is its place in that order. */
  sent: number;
  /** What the file holds as far as the page knows, and the number of the save that wrote it. */
  stored?: { config: AppConfig; save: number };
  /** Sent and not answered yet, by number. */
  unanswered: Map<number, AppConfig>;
}

const savesByClient = new WeakMap<QueryClient, Saves>();

function savesOf(client: QueryClient): Saves {
  let saves = savesByClient.get(client);
  if (!saves) savesByClient.set(client, (saves = { sent: 0, unanswered: new Map() }));
  return saves;
}

/** What the page shows: the latest save that may still hold, else what the file holds. */
function shown(saves: Saves): AppConfig | undefined {
  let latest = saves.stored;
  for (const [save, config] of saves.unanswered) {
    if (save > (latest?.save ?? 0)) latest = { config, save };
  }
  return latest?.config;
}

/**
 * Shows `next` at once and saves it. When the answers are in, the cache holds what the file
 * holds, whichever saves failed and in whatever order they were answered; a failure rejects.
 */
export function saveAndShowConfig(client: QueryClient, next: AppConfig): Promise<null> {
  const saves = savesOf(client);
  // With nothing in flight the cache is what the file holds.
  if (saves.unanswered.size === 0) {
    const current = client.getQueryData<AppConfig>(queryKeys.config);
    saves.stored = current && { config: current, save: saves.sent };
  }
  const save = ++saves.sent;
  saves.unanswered.set(save, next);
  client.setQueryData(queryKeys.config, next);

  const answered = (ok: boolean) => {
    const before = shown(saves);
    saves.unanswered.delete(save);
    if (ok && save > (saves.stored?.save ?? 0)) saves.stored = { config: next, save };
    const after = shown(saves);
    if (after !== before && after) client.setQueryData(queryKeys.config, after);
  };
  return api.saveConfig(next).then(
    (result) => {
      answered(true);
      return result;
    },
    (error: unknown) => {
      answered(false);
      throw error;
    },
  );
}
