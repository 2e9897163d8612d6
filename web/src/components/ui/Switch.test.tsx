// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import { Switch } from './Switch';

describe('Switch', () => {
  it.each<[string, { checked: boolean; loading?: boolean; disabled?: boolean }, boolean[]]>([
    ['off', { checked: false }, [true]],
    ['on', { checked: true }, [false]],
    ['loading', { checked: false, loading: true }, [true]],
    ['disabled', { checked: true, disabled: true }, []],
    ['loading and disabled', { checked: false, loading: true, disabled: true }, []],
  ])('%s: a click asks for %j', (_case, props, asked) => {
    const onCheckedChange = vi.fn();
    render(<Switch {...props} onCheckedChange={onCheckedChange} aria-label="Wi-Fi" />);
    const control = screen.getByRole('switch', { name: 'Wi-Fi' });
    expect(control.getAttribute('aria-checked')).toBe(String(props.checked));
    expect(control.getAttribute('aria-busy')).toBe(props.loading ? 'true' : null);
    fireEvent.click(control);
    expect(onCheckedChange.mock.calls.map(([on]) => on)).toEqual(asked);
  });
});
