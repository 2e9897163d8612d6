import { useLayoutEffect, useRef } from 'react';
import { prefersReducedMotion } from '../../lib/motion';

const clampPercent = (percent: number) => Math.min(Math.max(percent, 0), 100);

// The fill is as wide as its track and slides in from the left; the rounded track clips it. A
// translation keeps the fill's rounded end as drawn, where a scale would squash it.
const fillAt = (fraction: number) => `translateX(${+((fraction - 1) * 100).toFixed(3)}%)`;

/** The transform that shows a track's fill to `percent` (0 to 100, clamped) from the left edge. */
export function barOffset(percent: number): string {
  return fillAt(clampPercent(percent) / 100);
}

export const glideMs = 700;
// The usual transition curve, cubic-bezier(0.4, 0, 0.2, 1).
const curve = { x1: 0.4, y1: 0, x2: 0.2, y2: 1 };
const maxGlideSteps = 10;

const bezier = (u: number, p1: number, p2: number) => 3 * (1 - u) * (1 - u) * u * p1 + 3 * (1 - u) * u * u * p2 + u * u * u;

/** The moment (0 to 1 of the glide) at which the curve reaches `progress`. */
function timeAt(progress: number): number {
  let low = 0;
  let high = 1;
  for (let i = 0; i < 40; i++) {
    const middle = (low + high) / 2;
    if (bezier(middle, curve.y1, curve.y2) < progress) low = middle;
    else high = middle;
  }
  return bezier(high, curve.x1, curve.x2);
}

export interface GlideStep {
  /** Milliseconds after the glide starts. */
  at: number;
  /** How far along the way the edge then is, 0 to 1. */
  progress: number;
}

/**
 * A glide of the bar's edge over `pixels`, drawn one whole pixel at a time: each step is shown from
 * the moment the curve gets nearer to it than to the one before. A long move takes 10 even steps
 * (each redraw of a software-composited window is costly); a move of less than half a pixel has none.
 */
export function glideSteps(pixels: number): GlideStep[] {
  const count = Math.min(Math.round(Math.abs(pixels)), maxGlideSteps);
  return Array.from({ length: count }, (_, i) => ({
    at: glideMs * timeAt((i + 0.5) / count),
    progress: (i + 1) / count,
  }));
}

/**
 * Fills the bar behind the returned ref to `percent`, gliding there over 700 ms from the figure it
 * shows. A CSS transition would redraw the window on every frame for the whole 700 ms; the glide
 * redraws only when the edge reaches another pixel.
 */
export function useBarGlide<T extends HTMLElement>(percent: number) {
  const bar = useRef<T>(null);
  const shown = useRef<number>(undefined);
  // Kept up to date by an observer: reading it while a poll's changes are pending would force a layout.
  const width = useRef(0);
  useLayoutEffect(() => {
    const element = bar.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([entry]) => (width.current = entry.contentRect.width));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  useLayoutEffect(() => {
    const element = bar.current;
    if (!element) return;
    const target = clampPercent(percent) / 100;
    const draw = (fraction: number) => {
      shown.current = fraction;
      element.style.transform = fillAt(fraction);
    };
    const from = shown.current;
    const steps = from === undefined || prefersReducedMotion() ? [] : glideSteps((target - from) * width.current);
    if (from === undefined || steps.length === 0) {
      draw(target);
      return;
    }
    const timers = steps.map(({ at, progress }) => window.setTimeout(() => draw(from + (target - from) * progress), at));
    return () => timers.forEach((timer) => window.clearTimeout(timer));
  }, [percent]);
  return bar;
}
