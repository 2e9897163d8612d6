import { tooltipPlacement, type TooltipSide } from './tooltipPlacement';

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
  ])('%s', (_case, trigger, side, viewport, expected) => {
    expect(tooltipPlacement(trigger, bubble, side, viewport)).toEqual(expected);
  });
});
