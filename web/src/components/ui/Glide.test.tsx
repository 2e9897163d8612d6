// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { Glide } from './Glide';

// jsdom has no layout: an item's place is its position among its siblings, 100 px apart.
function place(this: HTMLElement) {
  const top = [...(this.parentElement?.children ?? [])].indexOf(this) * 100;
  return { left: 0, top, right: 0, bottom: top, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
}

const grid = (units: string[]) => (
  <Glide itemKey="unit" order={units.join(',')}>
    {units.map((u) => (
      <article key={u} data-unit={u} />
    ))}
  </Glide>
);

describe('Glide', () => {
  let animate: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    animate = vi.fn();
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(place);
    HTMLElement.prototype.animate = animate as unknown as HTMLElement['animate'];
  });
  afterEach(() => {
    vi.restoreAllMocks();
    delete (HTMLElement.prototype as Partial<HTMLElement>).animate;
    delete (window as Partial<Window>).matchMedia;
  });

  const moves = () =>
    animate.mock.contexts.map((item, i) => [(item as HTMLElement).dataset.unit, animate.mock.calls[i][0][0].transform]);

  it('slides each moved item from its old place, and leaves the others alone', () => {
    const { rerender } = render(grid(['a', 'b', 'c']));
    rerender(grid(['c', 'a', 'b', 'd']));
    expect(moves()).toEqual([
      ['c', 'translate(0px, 200px)'],
      ['a', 'translate(0px, -100px)'],
      ['b', 'translate(0px, -100px)'],
    ]);
  });

  it('measures nothing while the order stays the same', () => {
    const { rerender } = render(grid(['a', 'b']));
    vi.mocked(HTMLElement.prototype.getBoundingClientRect).mockClear();
    rerender(grid(['a', 'b']));
    expect(HTMLElement.prototype.getBoundingClientRect).not.toHaveBeenCalled();
    expect(animate).not.toHaveBeenCalled();
  });

  it('keeps still when the desktop asks for reduced motion', () => {
    window.matchMedia = ((query: string) => ({ matches: query.includes('reduce') })) as unknown as Window['matchMedia'];
    const { rerender } = render(grid(['a', 'b']));
    rerender(grid(['b', 'a']));
    expect(animate).not.toHaveBeenCalled();
  });
});
