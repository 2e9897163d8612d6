import { useEffect, useState } from 'react';
import type { ServiceInfo } from '../../api/types';

const none: ReadonlySet<string> = new Set();

/** Longer than the cards' entry animation, so it is never cut short. */
export const enteringMs = 400;

function namesMissingFrom(list: readonly ServiceInfo[], before: readonly ServiceInfo[] | undefined): ReadonlySet<string> {
  const known = new Set(before?.map((s) => s.name));
  const entering = new Set(list.filter((s) => !known.has(s.name)).map((s) => s.name));
  return entering.size > 0 ? entering : none;
}

/**
 * The units that have just joined the service list the page shows: all of
 * them when the list arrives after the placeholders, none when the page opens
 * with the list at hand (the page fades in as a whole). The set empties once
 * the entry animation is over, so a card that mounts later, such as a row
 * scrolled into view, appears without replaying it.
 */
export function useEnteringUnits(list: readonly ServiceInfo[] | undefined): ReadonlySet<string> {
  const [seen, setSeen] = useState({ list, entering: none });
  let current = seen;
  if (list !== seen.list) {
    current = { list, entering: list ? namesMissingFrom(list, seen.list) : none };
    setSeen(current);
  }
  const { entering } = current;
  useEffect(() => {
    if (entering.size === 0) return;
    const timer = window.setTimeout(() => setSeen((s) => (s.entering === entering ? { ...s, entering: none } : s)), enteringMs);
    return () => window.clearTimeout(timer);
  }, [entering]);
  return entering;
}
