// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import { Unfold } from './Unfold';

const view = (show: boolean) => (
  <Unfold show={show}>
    <p>banner</p>
  </Unfold>
);
const phase = () => screen.queryByText('banner')?.closest('[data-phase]')?.getAttribute('data-phase');

describe('Unfold', () => {
  it('is simply there at mount, folds away before it goes, and unfolds when it comes back', () => {
    const { rerender } = render(view(true));
    expect(phase()).toBe('shown');

    rerender(view(false));
    expect(phase()).toBe('leaving');
    fireEvent.animationEnd(screen.getByText('banner').closest('[data-phase]')!);
    expect(screen.queryByText('banner')).toBeNull();

    rerender(view(true));
    expect(phase()).toBe('entering');
    fireEvent.animationEnd(screen.getByText('banner').closest('[data-phase]')!);
    expect(phase()).toBe('shown');
  });

  it('renders nothing while hidden from the start, and ignores the content’s own animations', () => {
    const { rerender } = render(view(false));
    expect(screen.queryByText('banner')).toBeNull();
    rerender(view(true));
    fireEvent.animationEnd(screen.getByText('banner'));
    expect(phase()).toBe('entering');
  });
});
