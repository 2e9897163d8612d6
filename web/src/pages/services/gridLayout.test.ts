import { sampleServices } from '../../mock/data';
import { columnsFor, gridLayout } from './gridLayout';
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

describe('gridLayout', () => {
  const groups = groupServices(applyView(sampleServices(), 'all', new Set()), new Set());

  it('gives each group a heading slot and rows of the column count', () => {
    const shape = gridLayout(groups, 3, 16).slots.map((s) => (s.kind === 'heading' ? `#${s.key}` : `${s.key}@${s.from}`));
    expect(shape).toEqual([
      '#web', 'web@0',
      '#database', 'database@0',
      '#runtime', 'runtime@0',
      '#containers', 'containers@0',
      '#network', 'network@0',
      '#system', 'system@0',
    ]);
    expect(gridLayout(groups, 1, 16).slots.filter((s) => s.kind === 'cards')).toHaveLength(14);
  });

  it('places slots end to end and sections around their heading and rows', () => {
    // web: 2 cards, database: 3 cards; 2 columns, 16 px per rem.
    const { slots, sections, total } = gridLayout(groups.slice(0, 2), 2, 16);
    expect(slots.map((s) => [s.start, s.size])).toEqual([
      [0, 28], // heading: 1rem line and 0.75rem under it
      [28, 192], // a row: an 11rem card and 1rem of gap
      [220, 44], // 1rem more gap between groups, then the heading
      [264, 192],
      [456, 192],
    ]);
    expect(sections.map((s) => [s.key, s.top, s.height])).toEqual([
      ['web', 0, 204], // heading and one row, without the gap under it
      ['database', 236, 396], // 2rem under the previous section
    ]);
    expect(total).toBe(632);
  });

  it('is empty without groups', () => {
    expect(gridLayout([], 3, 16)).toEqual({ slots: [], sections: [], total: 0 });
  });
});
