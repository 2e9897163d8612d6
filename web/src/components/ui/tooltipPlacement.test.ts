import { computePosition, type Platform } from '@floating-ui/dom';
import { hoverBridge, tooltipMiddleware, type Box, type TooltipSide } from './tooltipPlacement';

interface Size {
  width: number;
  height: number;
}

const offsetParent = {} as Element;

/** Floating UI's placement over plain boxes: a trigger and a bubble in a window of `viewport`. */
async function tooltipPlacement(trigger: Box, bubble: Size, side: TooltipSide, viewport: Size, avoid: Box[] = []) {
  const rect = (b: Box) => ({ x: b.left, y: b.top, width: b.width, height: b.height });
  const platform: Partial<Platform> = {
    getElementRects: async () => ({ reference: rect(trigger), floating: { x: 0, y: 0, ...bubble } }),
    getDimensions: async () => bubble,
    getClippingRect: async () => ({ x: 0, y: 0, ...viewport }),
    isElement: async () => true,
    getOffsetParent: async () => offsetParent,
    convertOffsetParentRelativeRectToViewportRelativeRect: async ({ rect: r }) => r,
    getScale: async () => ({ x: 1, y: 1 }),
    isRTL: async () => false,
  };
  // Only the platform's own functions touch the elements.
  const element = {} as HTMLElement;
  const { x, y, placement, middlewareData } = await computePosition(element, element, { placement: side, strategy: 'fixed', platform: platform as Platform, middleware: tooltipMiddleware(side, avoid) });
  return { left: x, top: y, side: placement, hidden: middlewareData.hide?.referenceHidden };
}

const at = (left: number, top: number) => ({ left, top, width: 20, height: 20 });
const bubble = { width: 80, height: 24 };
const window800 = { width: 800, height: 600 };

describe('tooltipPlacement', () => {
  it.each<[string, ReturnType<typeof at>, TooltipSide, { width: number; height: number }, { left: number; top: number; side: TooltipSide }]>([
    ['above, centred, 6 px away', at(100, 100), 'top', window800, { left: 70, top: 70, side: 'top' }],
    ['below', at(100, 100), 'bottom', window800, { left: 70, top: 126, side: 'bottom' }],
    ['to the right, centred', at(100, 100), 'right', window800, { left: 126, top: 98, side: 'right' }],
    ['below when there is no room above', at(100, 10), 'top', window800, { left: 70, top: 36, side: 'bottom' }],
    ['to the right when there is no room on the left', at(10, 100), 'left', window800, { left: 36, top: 98, side: 'right' }],
    ['kept inside the window along the other axis', at(0, 100), 'top', window800, { left: 4, top: 70, side: 'top' }],
    ['on the wanted side when neither side has room', at(0, 10), 'top', { width: 60, height: 40 }, { left: 4, top: 4, side: 'top' }],
  ])('%s', async (_case, trigger, side, viewport, expected) => {
    expect(await tooltipPlacement(trigger, bubble, side, viewport)).toMatchObject(expected);
  });

  // A column of 32 px buttons 48 px apart, as in a table's action column.
  const button = (row: number): Box => ({ left: 600, top: 108 + 48 * row, width: 32, height: 32 });
  const covered = (place: { left: number; top: number }, avoid: Box[]) =>
    avoid.filter((c) => c.left < place.left + bubble.width && place.left < c.left + c.width && c.top < place.top + bubble.height && place.top < c.top + c.height);
  it.each<[string, Box, TooltipSide, Box[], TooltipSide]>([
    ['past the button above to the side', button(1), 'top', [button(0), button(2)], 'right'],
    ['past a control on the right to the left', button(1), 'top', [button(0), button(2), { ...button(1), left: 640 }], 'left'],
    ['where the strip to the trigger would cross a control, elsewhere', at(100, 100), 'top', [{ left: 105, top: 94, width: 10, height: 4 }], 'bottom'],
    ['beside a control that it does not reach', button(1), 'top', [{ ...button(0), top: 40 }], 'top'],
  ])('%s', async (_case, trigger, side, avoid, expected) => {
    const place = await tooltipPlacement(trigger, bubble, side, window800, avoid);
    expect(place.side).toBe(expected);
    expect(covered(place, avoid)).toEqual([]);
  });

  it('goes on the wanted side when every side covers a control', async () => {
    const everywhere = [{ left: 0, top: 0, width: 800, height: 600 }];
    expect(await tooltipPlacement(at(100, 100), bubble, 'left', window800, everywhere)).toMatchObject({ left: 14, top: 98, side: 'left' });
  });

  it.each<[string, Box, boolean]>([
    ['in view', at(100, 100), false],
    ['partly out of view', at(-10, 100), false],
    ['scrolled out above', at(100, -30), true],
    ['scrolled out below', at(100, 620), true],
  ])('tells whether its trigger is out of view: %s', async (_case, trigger, hidden) => {
    expect((await tooltipPlacement(trigger, bubble, 'top', window800)).hidden).toBe(hidden);
  });
});

describe('hoverBridge', () => {
  it.each<[string, Box, TooltipSide, Box | undefined]>([
    ['above: the gap under the bubble, as wide as the trigger', { left: 70, top: 70, width: 80, height: 24 }, 'top', { left: 100, top: 94, width: 20, height: 6 }],
    ['on the left: the gap beside it, as high as the bubble', { left: 14, top: 98, width: 80, height: 24 }, 'left', { left: 94, top: 100, width: 6, height: 20 }],
    ['below, shifted along: only the part facing the trigger', { left: 110, top: 126, width: 80, height: 24 }, 'bottom', { left: 110, top: 120, width: 10, height: 6 }],
    ['none when the bubble touches the trigger', { left: 70, top: 76, width: 80, height: 24 }, 'top', undefined],
    ['none when the two do not face each other', { left: 200, top: 70, width: 80, height: 24 }, 'top', undefined],
  ])('%s', (_case, placed, side, expected) => {
    expect(hoverBridge(at(100, 100), placed, side)).toEqual(expected);
  });
});
