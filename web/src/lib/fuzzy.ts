const combiningMarks = /[\u0300-\u036f]/g;
const wordBreaks = new Set(['-', '_', '.', '@']);

export function normalizeText(text: string): string {
  return text.normalize('NFD').replace(combiningMarks, '').toLowerCase().trim();
}

/** Higher is better; undefined when the query does not match at all. */
export function fuzzyScore(query: string, text: string): number | undefined {
  const q = normalizeText(query);
  if (q === '') return 0;
  const t = normalizeText(text);
  const at = t.indexOf(q);
  if (at >= 0) return 1000 - 2 * at - 0.1 * (t.length - q.length);

  let score = 0;
  let previous = -2; // so the first character never counts as adjacent
  for (const ch of q) {
    const found = t.indexOf(ch, previous + 1);
    if (found < 0) return undefined;
    score += found === previous + 1 ? 8 : 1;
    if (found === 0 || wordBreaks.has(t[found - 1]) || /\s/.test(t[found - 1])) score += 5;
    previous = found;
  }
  return score;
}

export function fuzzyFilter<T>(items: readonly T[], query: string, fields: (item: T) => string[]): T[] {
  if (query.trim() === '') return items.slice();
  const scored: { item: T; score: number }[] = [];
  for (const item of items) {
    let best: number | undefined;
    for (const field of fields(item)) {
      const s = fuzzyScore(query, field);
      if (s !== undefined && (best === undefined || s > best)) best = s;
    }
    if (best !== undefined) scored.push({ item, score: best });
  }
  // Array.prototype.sort is stable, so equal scores keep their order.
  scored.sort((a, b) => b.score - a.score);
  return scored.map((s) => s.item);
}
