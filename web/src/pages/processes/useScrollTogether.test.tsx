// @vitest-environment jsdom
import { useRef } from 'react';
import { cleanup, render, screen } from '@testing-library/react';
import { useScrollTogether } from './useScrollTogether';

function Pair() {
  const rows = useRef<HTMLDivElement>(null);
  const header = useRef<HTMLDivElement>(null);
  useScrollTogether(rows, header);
  return (
    <>
      <div ref={header} data-testid="header" />
      <div ref={rows} data-testid="rows" />
    </>
  );
}

// The browser reports a scroll with an event after the element moved; here the test moves it.
const scroll = (element: HTMLElement, left?: number) => {
  if (left !== undefined) element.scrollLeft = left;
  element.dispatchEvent(new Event('scroll'));
};

describe('useScrollTogether', () => {
  afterEach(cleanup);
  const mount = () => {
    render(<Pair />);
    return { rows: screen.getByTestId('rows'), header: screen.getByTestId('header') };
  };

  it('brings the header along with the rows, and the rows along with the header', () => {
    const { rows, header } = mount();
    scroll(rows, 120);
    expect(header.scrollLeft).toBe(120);
    scroll(header);
    // The focus scrolled the header to show a cell.
    scroll(header, 264);
    expect(rows.scrollLeft).toBe(264);
  });

  it('never undoes a step of the rows with the header echoing an earlier one', () => {
    const { rows, header } = mount();
    scroll(rows, 100);
    // The rows moved on before the header's event for 100 came.
    rows.scrollLeft = 140;
    scroll(header);
    expect(rows.scrollLeft).toBe(140);
    scroll(rows);
    expect(header.scrollLeft).toBe(140);
    // A later step of the header's own is followed again.
    scroll(header);
    scroll(header, 40);
    expect(rows.scrollLeft).toBe(40);
  });

  it('starts the rows where the header is', () => {
    const header = document.createElement('div');
    header.scrollLeft = 80;
    function Late() {
      const rows = useRef<HTMLDivElement>(null);
      const headerRef = useRef(header);
      useScrollTogether(rows, headerRef);
      return <div ref={rows} data-testid="rows" />;
    }
    render(<Late />);
    expect(screen.getByTestId('rows').scrollLeft).toBe(80);
  });
});
