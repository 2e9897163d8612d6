export type TooltipSide = 'top' | 'right' | 'bottom' | 'left';

interface Size {
  width: number;
  height: number;
}

export interface Box extends Size {
  left: number;
  top: number;
}

export interface TooltipPlace {
  left: number;
  top: number;
  side: TooltipSide;
}

const opposite: Record<TooltipSide, TooltipSide> = { top: 'bottom', bottom: 'top', left: 'right', right: 'left' };
const across: Record<TooltipSide, TooltipSide[]> = {
  top: ['right', 'left'],
  bottom: ['right', 'left'],
  left: ['top', 'bottom'],
  right: ['top', 'bottom'],
};
const edge = 4; // space kept from the window's edges

const isVertical = (side: TooltipSide) => side === 'top' || side === 'bottom';

function placeOn(side: TooltipSide, trigger: Box, bubble: Size, offset: number): { left: number; top: number } {
  const centreX = trigger.left + trigger.width / 2 - bubble.width / 2;
  const centreY = trigger.top + trigger.height / 2 - bubble.height / 2;
  switch (side) {
    case 'top':
      return { left: centreX, top: trigger.top - offset - bubble.height };
    case 'bottom':
      return { left: centreX, top: trigger.top + trigger.height + offset };
    case 'left':
      return { left: trigger.left - offset - bubble.width, top: centreY };
    case 'right':
      return { left: trigger.left + trigger.width + offset, top: centreY };
  }
}

const clamp = (value: number, size: number, room: number) => Math.min(Math.max(value, edge), Math.max(edge, room - edge - size));

const overlaps = (a: Box, b: Box) =>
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

/**
 * Where a tooltip bubble goes, in viewport coordinates: centred on a side of its trigger, `offset`
 * px away, kept inside the window. The first side that has room for it and where neither the bubble
 * nor the strip to its trigger lies over one of the `avoid` boxes (the other controls the pointer
 * may go to next): the wanted side, then the opposite one, then the two across. When every side
 * covers something, the wanted side, or the opposite one when only that one has room.
 */
export function tooltipPlacement(
  trigger: Box,
  bubble: Size,
  side: TooltipSide,
  viewport: Size,
  avoid: readonly Box[] = [],
  offset = 6,
): TooltipPlace {
  const place = (s: TooltipSide) => {
    const { left, top } = placeOn(s, trigger, bubble, offset);
    // Only room along the side's own axis decides whether a side will do; the other axis is clamped.
    const roomy = isVertical(s)
      ? top >= edge && top + bubble.height <= viewport.height - edge
      : left >= edge && left + bubble.width <= viewport.width - edge;
    const box = { left: clamp(left, bubble.width, viewport.width), top: clamp(top, bubble.height, viewport.height), ...bubble };
    return { side: s, roomy, box };
  };
  const clear = ({ side: s, box }: ReturnType<typeof place>) => {
    const bridge = hoverBridge(trigger, box, s);
    return !avoid.some((control) => overlaps(control, box) || (bridge !== undefined && overlaps(control, bridge)));
  };
  const sides = [side, opposite[side], ...across[side]].map(place);
  const chosen =
    sides.find((candidate) => candidate.roomy && clear(candidate)) ??
    (sides[0].roomy || !sides[1].roomy ? sides[0] : sides[1]);
  return { left: chosen.box.left, top: chosen.box.top, side: chosen.side };
}
