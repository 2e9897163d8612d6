export type TooltipSide = 'top' | 'right' | 'bottom' | 'left';

interface Size {
  width: number;
  height: number;
}

interface Box extends Size {
  left: number;
  top: number;
}

const opposite: Record<TooltipSide, TooltipSide> = { top: 'bottom', bottom: 'top', left: 'right', right: 'left' };
const edge = 4; // space kept from the window's edges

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

/**
 * Where a tooltip bubble goes, in viewport coordinates: centred on the wanted
 * side of its trigger, `offset` px away; on the opposite side when the wanted
 * one has no room for it; then kept inside the window.
 */
export function tooltipPlacement(
  trigger: Box,
  bubble: Size,
  side: TooltipSide,
  viewport: Size,
  offset = 6,
): { left: number; top: number; side: TooltipSide } {
  const vertical = side === 'top' || side === 'bottom';
  // Only room along the side's own axis decides a flip; the other axis is clamped.
  const roomy = (s: TooltipSide) => {
    const { left, top } = placeOn(s, trigger, bubble, offset);
    return vertical ? top >= edge && top + bubble.height <= viewport.height - edge : left >= edge && left + bubble.width <= viewport.width - edge;
  };
  const chosen = roomy(side) || !roomy(opposite[side]) ? side : opposite[side];
  const { left, top } = placeOn(chosen, trigger, bubble, offset);
  return { left: clamp(left, bubble.width, viewport.width), top: clamp(top, bubble.height, viewport.height), side: chosen };
}
