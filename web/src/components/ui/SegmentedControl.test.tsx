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

describe('SegmentedControl', () => {
  // [case, chosen at first, key, with Shift, focused after, chosen by the key (none: nothing asked)]
  it.each<[string, Filter, string, boolean, string, Filter | undefined]>([
    ['the right arrow chooses the next option', 'active', 'ArrowRight', false, 'Detenidos', 'stopped'],
    ['the left arrow chooses the previous option', 'active', 'ArrowLeft', false, 'Todos', 'all'],
    ['the right arrow goes round from the last', 'stopped', 'ArrowRight', false, 'Todos', 'all'],
    ['the left arrow goes round from the first', 'all', 'ArrowLeft', false, 'Detenidos', 'stopped'],
    ['Home moves to the first without choosing it', 'stopped', 'Home', false, 'Todos', undefined],
    ['End moves to the last without choosing it', 'all', 'End', false, 'Detenidos', undefined],
    ['the down arrow chooses the next option too', 'active', 'ArrowDown', false, 'Detenidos', 'stopped'],
    ['the up arrow chooses the previous option too', 'active', 'ArrowUp', false, 'Todos', 'all'],
    ['PageDown moves to the last without choosing it', 'all', 'PageDown', false, 'Detenidos', undefined],
    ['Enter does not choose', 'active', 'Enter', false, 'Activos', undefined],
    ['an arrow with Shift is left alone', 'active', 'ArrowRight', true, 'Activos', undefined],
  ])('%s', (_case, start, key, shiftKey, focusedAfter, chosen) => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    render(<Filters start={start} onChange={onChange} />);
    const from = screen.getByRole('radio', { checked: true });
    act(() => from.focus());
    const notPrevented = fireEvent.keyDown(from, { key, shiftKey });
    // The group moves the focus on the next task.
    act(() => vi.runAllTimers());
    fireEvent.keyUp(document.activeElement!, { key, shiftKey });
    vi.useRealTimers();
    expect(document.activeElement?.textContent).toBe(focusedAfter);
    expect(onChange.mock.calls).toEqual(chosen ? [[chosen]] : []);
    expect(screen.getByRole('radio', { checked: true })).toBe(chosen ? document.activeElement : from);
    // A key the group acts on, and Enter, does not go on to scroll the page or press the button.
    expect(notPrevented).toBe(shiftKey);
  });

  it('chooses once with an arrow released before the focus has moved', () => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    render(<Filters start="all" onChange={onChange} />);
    act(() => radio('Todos').focus());
    fireEvent.keyDown(radio('Todos'), { key: 'ArrowRight' });
    fireEvent.keyUp(radio('Todos'), { key: 'ArrowRight' });
    act(() => vi.runAllTimers());
    vi.useRealTimers();
    expect(document.activeElement).toBe(radio('Activos'));
    expect(onChange.mock.calls).toEqual([['active']]);
    expect(checkedName()).toBe('Activos');
  });

  // Tab arrives on the group's one tab stop.
  const enterByTab = () => {
    const stops = screen.getAllByRole('radio').filter((radio) => radio.tabIndex === 0);
    expect(stops).toHaveLength(1);
    act(() => stops[0].focus());
  };

  it('chooses by click, once, and Tab enters on the chosen option', async () => {
    const onChange = vi.fn();
    render(<Filters start="active" onChange={onChange} />);
    expect(screen.getByRole('radiogroup', { name: 'Estado' })).toBeTruthy();
    enterByTab();
    expect(document.activeElement).toBe(radio('Activos'));

    fireEvent.click(radio('Activos'));
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(radio('Detenidos'));
    expect(onChange.mock.calls).toEqual([['stopped']]);
    expect(checkedName()).toBe('Detenidos');
    // Leaving the group is known once the blur's task is done.
    await act(async () => screen.getByRole('button', { name: 'after' }).focus());
    enterByTab();
    expect(document.activeElement).toBe(radio('Detenidos'));
  });

  // [case, chosen, focused option, options left, focused after]
  it.each<[string, Filter, Filter, Filter[], string]>([
    ['the focused option goes: the chosen one takes the focus', 'all', 'stopped', ['all', 'active'], 'Todos'],
    ['the chosen and focused option goes: the first takes the focus, unchosen', 'stopped', 'stopped', ['all', 'active'], 'Todos'],
  ])('keeps the focus and a way in when an option goes: %s', (_case, chosen, focusedOption, left, focusedAfter) => {
    const onChange = vi.fn();
    const group = (values: readonly Filter[]) => (
      <SegmentedControl aria-label="Estado" value={chosen} onChange={onChange} options={options.filter((o) => values.includes(o.value))} />
    );
    const { rerender } = render(group(options.map((o) => o.value)));
    const label = options.find((o) => o.value === focusedOption)!.label;
    act(() => radio(label).focus());
    rerender(group(left));
    expect(document.activeElement?.textContent).toBe(focusedAfter);
    expect(onChange).not.toHaveBeenCalled();
    act(() => (document.activeElement as HTMLElement).blur());
    enterByTab();
    expect(document.activeElement?.textContent).toBe(focusedAfter);
  });
});
