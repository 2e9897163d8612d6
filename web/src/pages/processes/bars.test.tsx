// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { barOffset, glideSteps } from './bars';
import { StatCard } from './StatCard';

describe('barOffset', () => {
  // The fill keeps its size (its rounded end keeps its shape) and is moved left of the track.
  it.each([
    [41.3, 'translateX(-58.7%)'],
    [0, 'translateX(-100%)'],
    [100, 'translateX(0%)'],
    [250, 'translateX(0%)'],
    [-3, 'translateX(-100%)'],
  ])('%s%% → %s', (percent, transform) => {
    expect(barOffset(percent)).toBe(transform);
  });
});

describe('glideSteps', () => {
  // cubic-bezier(0.4, 0, 0.2, 1) is halfway at 35 % of the time, a quarter of the way at 25.6 %.
  it.each([
    [0.4, 0, undefined, undefined],
    [1, 1, 245, 245],
    [-1, 1, 245, 245],
    [2, 2, 179, 337],
    [6, 6, 116, 462],
    [-6, 6, 116, 462],
    [300, 10, 93, 508],
  ])('%s px → %s steps, first at ~%s ms, last at ~%s ms', (pixels, count, first, last) => {
    const steps = glideSteps(pixels);
    expect(steps).toHaveLength(count);
    if (count === 0) return;
    expect(steps[0].at).toBeCloseTo(first!, -0.5);
    expect(steps.at(-1)!.at).toBeCloseTo(last!, -0.5);
    expect(steps.at(-1)!.progress).toBe(1);
    steps.forEach((step, i) => {
      expect(step.progress).toBeCloseTo((i + 1) / count);
      if (i > 0) expect(step.at).toBeGreaterThan(steps[i - 1].at);
    });
    expect(steps.every((step) => step.at > 0 && step.at < 700)).toBe(true);
  });
});

describe('StatCard bar', () => {
  const trackWidth = 300;
  let reduceMotion = false;
  beforeEach(() => {
    vi.useFakeTimers();
    reduceMotion = false;
    // The track's width, as the layout reports it.
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(private readonly report: ResizeObserverCallback) {}
        observe(target: Element) {
          this.report([{ target, contentRect: { width: trackWidth } } as unknown as ResizeObserverEntry], this as unknown as ResizeObserver);
        }
        disconnect() {}
      },
    );
    window.matchMedia = ((query: string) => ({ matches: reduceMotion && query.includes('reduce') })) as typeof window.matchMedia;
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const card = (percent: number) => <StatCard icon={null} label="CPU" value={`${percent}%`} percent={percent} />;
  const fill = () => screen.getByTestId('stat-bar').style.transform;
  /** The part of the track the fill covers, 0 to 1; only a translation is ever used. */
  const shown = () => {
    const offset = /^translateX\((-?[\d.]+)%\)$/.exec(fill());
    if (!offset) throw new Error(`not a translation: ${fill()}`);
    return 1 + Number(offset[1]) / 100;
  };

  it('shows the first figure at once, then glides to the next one pixel by pixel', () => {
    const { rerender } = render(card(20));
    expect(shown()).toBeCloseTo(0.2);

    // 20 % → 22 % of 300 px is 6 px: six steps, the last one before 700 ms.
    rerender(card(22));
    expect(shown()).toBeCloseTo(0.2);
    const seen = new Set<string>();
    for (let t = 0; t < 700; t += 10) {
      act(() => vi.advanceTimersByTime(10));
      seen.add(fill());
    }
    seen.delete(barOffset(20));
    expect(seen.size).toBe(6);
    expect(shown()).toBeCloseTo(0.22);
  });

  it('starts a new glide from where the bar is, and jumps when the motion is reduced', () => {
    const { rerender } = render(card(20));
    rerender(card(30));
    act(() => vi.advanceTimersByTime(245));
    const halfway = shown();
    expect(halfway).toBeGreaterThan(0.23);
    expect(halfway).toBeLessThan(0.27);

    rerender(card(10));
    act(() => vi.advanceTimersByTime(700));
    expect(shown()).toBeCloseTo(0.1);

    reduceMotion = true;
    rerender(card(60));
    expect(shown()).toBeCloseTo(0.6);
  });
});
