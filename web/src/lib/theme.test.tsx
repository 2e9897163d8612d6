// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { useEffect } from 'react';
import { isDarkTheme, useTheme } from './theme';

describe('isDarkTheme', () => {
  it.each([
    ['dark', false, true],
    ['dark', true, true],
    ['system', true, true],
    ['system', false, false],
    ['light', true, false],
    ['sepia', true, false],
    ['', true, false],
  ])('theme %j with a dark preference %s → %s', (theme, prefersDark, dark) => {
    expect(isDarkTheme(theme, prefersDark)).toBe(dark);
  });
});

describe('useTheme', () => {
  const stubDesktop = (prefersDark: boolean) => {
    window.matchMedia = ((query: string) => ({
      matches: prefersDark && query === '(prefers-color-scheme: dark)',
      addEventListener: () => {},
      removeEventListener: () => {},
    })) as unknown as Window['matchMedia'];
  };
  afterEach(() => document.documentElement.classList.remove('dark'));

  // Effects run after the browser may have painted; a child's effect runs before its parent's.
  // So what a child's effect sees is what the commit itself left in the document.
  function Themed({ theme, seen }: { theme: string; seen: boolean[] }) {
    useTheme(theme);
    return <Probe seen={seen} />;
  }
  function Probe({ seen }: { seen: boolean[] }) {
    useEffect(() => {
      seen.push(document.documentElement.classList.contains('dark'));
    });
    return null;
  }

  it.each([
    ['dark', false, ['light', 'dark'], [true, false, true]],
    ['system', true, ['light', 'system'], [true, false, true]],
    ['light', true, ['dark'], [false, true]],
  ])('theme %j (dark desktop %s), then %j: the class is set as the render commits', (first, prefersDark, then, expected) => {
    stubDesktop(prefersDark);
    const seen: boolean[] = [];
    const { rerender } = render(<Themed theme={first} seen={seen} />);
    for (const theme of then) rerender(<Themed theme={theme} seen={seen} />);
    expect(seen).toEqual(expected);
  });
});
