import { flip, hide, offset, shift, type Middleware, type MiddlewareState, type Placement } from '@floating-ui/dom';

export type TooltipSide = 'top' | 'right' | 'bottom' | 'left';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

const opposite: Record<TooltipSide, TooltipSide> = { top: 'bottom', bottom: 'top', left: 'right', right: 'left' };
const across: Record<TooltipSide, TooltipSide[]> = {
  top: ['right', 'left'],
  bottom: ['right', 'left'],
  left: ['top', 'bottom'],
  right: ['top', 'bottom'],
};
const gap = 6; // between the trigger and its bubble
const edge = 4; // space kept from the window's edges

const isVertical = (side: TooltipSide) => side === 'top' || side === 'bottom';

export const overlaps = (a: Box, b: Box) =>
  a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;

/**
 * The strip between a trigger and its bubble placed on `side`, in the same coordinates: as wide as
 * the two overlap across the gap. The pointer crosses it on its way to the bubble. None when the two
 * touch or do not face each other.
 */
export function hoverBridge(trigger: Box, bubble: Box, side: TooltipSide): Box | undefined {
  const vertical = isVertical(side);
  const [start, size, cross, crossSize] = vertical
    ? (['left', 'width', 'top', 'height'] as const)
    : (['top', 'height', 'left', 'width'] as const);
  const from = Math.max(trigger[start], bubble[start]);
  const to = Math.min(trigger[start] + trigger[size], bubble[start] + bubble[size]);
  const before = side === 'top' || side === 'left';
  const gapFrom = before ? bubble[cross] + bubble[crossSize] : trigger[cross] + trigger[crossSize];
  const gapTo = before ? trigger[cross] : bubble[cross];
  if (to <= from || gapTo <= gapFrom) return undefined;
  return vertical
    ? { left: from, width: to - from, top: gapFrom, height: gapTo - gapFrom }
    : { top: from, height: to - from, left: gapFrom, width: gapTo - gapFrom };
}

const triggerBox = ({ rects }: MiddlewareState): Box => {
  const { x, y, width, height } = rects.reference;
  return { left: x, top: y, width, height };
};
const bubbleBox = ({ x, y, rects }: MiddlewareState): Box => ({ left: x, top: y, width: rects.floating.width, height: rects.floating.height });

interface ClearOfControlsData {
  /** Sides tried where the bubble lay over a control. */
  covered: Placement[];
  settled?: boolean;
}

/**
 * Moves the bubble off a side where it, or the strip to its trigger, lies over another control (the
 * pointer may be on its way there), to the next side in `order` that `flip` has not found too cramped.
 * When every side covers something it settles on the first side with room.
 */
function clearOfControls(controls: readonly Box[], order: readonly TooltipSide[]): Middleware {
  return {
    name: 'clearOfControls',
    fn(state) {
      const data = state.middlewareData.clearOfControls as ClearOfControlsData | undefined;
      if (data?.settled) return {};
      const side = state.placement as TooltipSide;
      const bubble = bubbleBox(state);
      const bridge = hoverBridge(triggerBox(state), bubble, side);
      if (!controls.some((c) => overlaps(c, bubble) || (bridge !== undefined && overlaps(c, bridge)))) return {};
      const covered = [...(data?.covered ?? []), side];
      const cramped = (state.middlewareData.flip?.overflows ?? []).filter((o) => o.overflows[0] > 0).map((o) => o.placement);
      const next = order.find((s) => !covered.includes(s) && !cramped.includes(s));
      if (next) return { data: { covered }, reset: { placement: next } };
      const roomy = order.find((s) => !cramped.includes(s)) ?? order[0];
      return { data: { covered, settled: true }, reset: roomy === side ? undefined : { placement: roomy } };
    },
  };
}

/** The strip to the trigger, relative to the bubble, for the pointer to cross (see `hoverBridge`). */
const bridgeData: Middleware = {
  name: 'bridge',
  fn(state) {
    const bridge = hoverBridge(triggerBox(state), bubbleBox(state), state.placement as TooltipSide);
    return { data: { box: bridge && { ...bridge, left: bridge.left - state.x, top: bridge.top - state.y } } };
  },
};

/**
 * How a tooltip bubble is placed beside its trigger: on `side`, `gap` px away, centred and kept
 * inside the window; on the opposite side, then on the two across, when the window has no room for
 * it there or it would cover one of the `controls` (the boxes of the page's other controls). Its
 * data tells whether the trigger is out of view (`hide`) and where the hover strip to it lies.
 */
export function tooltipMiddleware(side: TooltipSide, controls: readonly Box[] = []): Middleware[] {
  const order = [side, opposite[side], ...across[side]];
  return [
    offset(gap),
    flip({ fallbackPlacements: order.slice(1), crossAxis: false, fallbackStrategy: 'initialPlacement', padding: edge }),
    // Along both axes: a bubble with no room on any side stays whole inside the window.
    shift({ padding: edge, crossAxis: true }),
    clearOfControls(controls, order),
    hide(),
    bridgeData,
  ];
}
