import { isDarkTheme } from './theme';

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
