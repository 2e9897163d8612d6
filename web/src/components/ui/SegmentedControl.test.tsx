// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { SegmentedControl } from './SegmentedControl';

const options = [
  { value: 'all', label: 'Todos' },
  { value: 'active', label: 'Activos' },
  { value: 'stopped', label: 'Detenidos' },
] as const;
type Filter = (typeof options)[number]['value'];

function Filters({ start, onChange }: { start: Filter; onChange: (value: Filter) => void }) {
  const [value, setValue] = useState<Filter>(start);
  return (
    <>
      <SegmentedControl
        aria-label="Estado"
        value={value}
        options={options}
        onChange={(next) => {
          onChange(next);
          setValue(next);
        }}
      />
      <button type="button">after</button>
    </>
  );
}

const radio = (name: string) => screen.getByRole('radio', { name });
const checkedName = () => screen.getAllByRole('radio').find((r) => r.getAttribute('aria-checked') === 'true')?.textContent;
const tabStops = () => screen.getAllByRole('radio').filter((r) => r.tabIndex === 0).map((r) => r.textContent);

describe('SegmentedControl', () => {
  // [case, chosen at first, key, with Shift, focused after, chosen by the key (none: nothing asked)]
  it.each<[string, Filter, string, boolean, string, Filter | undefined]>([
    ['the right arrow chooses the next option', 'active', 'ArrowRight', false, 'Detenidos', 'stopped'],
    ['the left arrow chooses the previous option', 'active', 'ArrowLeft', false, 'Todos', 'all'],
    ['the right arrow goes round from the last', 'stopped', 'ArrowRight', false, 'Todos', 'all'],
    ['the left arrow goes round from the first', 'all', 'ArrowLeft', false, 'Detenidos', 'stopped'],
    ['Home moves to the first without choosing it', 'stopped', 'Home', false, 'Todos', undefined],
    ['End moves to the last without choosing it', 'all', 'End', false, 'Detenidos', undefined],
    ['the arrows across the row do nothing', 'active', 'ArrowDown', false, 'Activos', undefined],
    ['Enter does not choose', 'active', 'Enter', false, 'Activos', undefined],
    ['an arrow with Shift is left alone', 'active', 'ArrowRight', true, 'Activos', undefined],
  ])('%s', (_case, start, key, shiftKey, focusedAfter, chosen) => {
    const onChange = vi.fn();
    render(<Filters start={start} onChange={onChange} />);
    const from = screen.getByRole('radio', { checked: true });
    act(() => from.focus());
    const notPrevented = fireEvent.keyDown(from, { key, shiftKey });
    expect(document.activeElement?.textContent).toBe(focusedAfter);
    expect(onChange.mock.calls).toEqual(chosen ? [[chosen]] : []);
    expect(screen.getByRole('radio', { checked: true })).toBe(chosen ? document.activeElement : from);
    // A key the group acts on, and Enter, does not go on to scroll the page or press the button.
    expect(notPrevented).toBe(shiftKey || key === 'ArrowDown');
  });

  it('chooses by click, once, and has one tab stop: the focused option while the focus is in it, else the chosen one', () => {
    const onChange = vi.fn();
    render(<Filters start="active" onChange={onChange} />);
    expect(screen.getByRole('radiogroup', { name: 'Estado' })).toBeTruthy();
    expect(tabStops()).toEqual(['Activos']);

    fireEvent.click(radio('Activos'));
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(radio('Detenidos'));
    expect(onChange.mock.calls).toEqual([['stopped']]);
    expect(checkedName()).toBe('Detenidos');
    expect(tabStops()).toEqual(['Detenidos']);

    // Moved to without choosing it, the first option is where Tab leaves from and comes back to.
    act(() => radio('Detenidos').focus());
    fireEvent.keyDown(radio('Detenidos'), { key: 'Home' });
    expect(tabStops()).toEqual(['Todos']);
    act(() => screen.getByRole('button', { name: 'after' }).focus());
    expect(tabStops()).toEqual(['Detenidos']);
  });
});
