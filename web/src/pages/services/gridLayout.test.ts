import { sampleServices } from '../../mock/data';
import { cardsInView, columnsFor, gridSlots, keptUnits } from './gridLayout';
import { applyView, groupServices } from './model';

describe('columnsFor', () => {
  it.each([
    [0, 16, 1],
    [575, 16, 1],
    [576, 16, 2], // two 17.5rem cards and one gap
    [1136, 16, 3],
    [1168, 16, 4],
    [1168, 20, 3], // a larger root font makes every card wider
  ])('%i px at %i px per rem → %i columns', (width, rem, columns) => {
    expect(columnsFor(width, rem)).toBe(columns);
  });
});

describe('gridSlots', () => {
  const groups = groupServices(applyView(sampleServices(), 'all', new Set()), new Set());

  it('gives each group a heading slot and rows of the column count', () => {
    const shape = gridSlots(groups, 3, 16).map((s) => (s.kind === 'heading' ? `#${s.key}` : `${s.key}@${s.from}`));
    expect(shape).toEqual([
      '#web', 'web@0',
      '#database', 'database@0',
      '#runtime', 'runtime@0',
      '#containers', 'containers@0',
      '#network', 'network@0',
      '#system', 'system@0',
    ]);
    expect(gridSlots(groups, 1, 16).filter((s) => s.kind === 'cards')).toHaveLength(14);
  });

  it('places slots end to end as the page lays the groups out', () => {
    // web: 2 cards, database: 3 cards; 2 columns, 16 px per rem.
    expect(gridSlots(groups.slice(0, 2), 2, 16).map((s) => [s.start, s.size])).toEqual([
      [0, 28], // heading: 1rem line and 0.75rem under it
      [28, 192], // a row: an 11rem card and 1rem of gap
      [220, 44], // 1rem more gap between groups, then the heading
      [264, 192],
      [456, 192],
    ]);
  });

  it('is empty without groups', () => {
    expect(gridSlots([], 3, 16)).toEqual([]);
  });
});

describe('cardsInView', () => {
  // Seven cards in three columns: rows start at 0, 3 and 6.
  const group = { key: 'web' as const, services: Array.from({ length: 7 }, (_, i) => ({ ...sampleServices()[0], name: `u${i}.service` })) };
  const shown = (rowStarts: number[], keep: string[] = []) =>
    cardsInView(group, 3, rowStarts, new Set(keep)).map(({ service, row, column }) => `${service.name}@${row},${column}`);

  it.each([
    ['no row in view', [], [], []],
    ['the middle row', [3], [], ['u3.service@2,1', 'u4.service@2,2', 'u5.service@2,3']],
    ['the short last row', [6], [], ['u6.service@3,1']],
    ['kept cards far above the rows in view', [6], ['u1.service', 'u0.service'], ['u0.service@1,1', 'u1.service@1,2', 'u6.service@3,1']],
    ['a kept card among them', [3], ['u4.service'], ['u3.service@2,1', 'u4.service@2,2', 'u5.service@2,3']],
    ['a kept unit of another group', [6], ['elsewhere.service'], ['u6.service@3,1']],
  ])('%s', (_, rowStarts, keep, expected) => {
    expect(shown(rowStarts, keep)).toEqual(expected);
  });
});

describe('keptUnits', () => {
  const service = sampleServices()[0];
  const group = (key: 'web' | 'database' | 'tools', ...names: string[]) => ({ key, services: names.map((name) => ({ ...service, name })) });
  const groups = [group('web', 'w0', 'w1', 'w2'), group('database', 'd0'), group('tools', 't0', 't1')];

  it.each([
    ['no focus: the first card', undefined, false, ['w0']],
    ['the focus after the grid: the last card too', undefined, true, ['w0', 't1']],
    ['inside a group', 'w1', false, ['w0', 'w1', 'w2']],
    ['the last of a group reaches into the next', 'w2', false, ['w0', 'w1', 'w2', 'd0']],
    ['a group of one reaches both sides', 'd0', false, ['w0', 'w2', 'd0', 't0']],
    ['the first card', 'w0', false, ['w0', 'w1']],
    ['the last card', 't1', false, ['w0', 't0', 't1']],
    ['a unit no longer listed', 'gone', false, ['w0']],
  ])('%s', (_, focused, focusAfter, expected) => {
    expect([...keptUnits(groups, focused, focusAfter)].sort()).toEqual([...expected].sort());
  });

  it('is empty without cards', () => {
    expect(keptUnits([], 'w0', true).size).toBe(0);
  });
});
