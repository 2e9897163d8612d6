/** The transform that fills a full-width bar to `percent` (0 to 100, clamped) from its left edge. */
export function barScale(percent: number): string {
  return `scaleX(${Math.min(Math.max(percent, 0), 100) / 100})`;
}
