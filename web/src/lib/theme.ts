import { createContext, useContext, useEffect, useLayoutEffect, useState } from 'react';
import type {} from '../bridge/shell';

const darkQuery = '(prefers-color-scheme: dark)';

export const DarkModeContext = createContext(false);

export function useDarkMode(): boolean {
  return useContext(DarkModeContext);
}

export function isDarkTheme(theme: string, prefersDark: boolean): boolean {
  return theme === 'dark' || (theme === 'system' && prefersDark);
}

/**
 * The theme of the first render, until the configuration arrives: inside the shell, the setting
 * the shell painted the window's frame in; outside it, "system".
 */
export function startTheme(): string {
  const theme = window.__HALVERN__?.theme;
  return typeof theme === 'string' ? theme : 'system';
}

function usePrefersDark(): boolean {
  const [prefersDark, setPrefersDark] = useState(() => window.matchMedia(darkQuery).matches);
  useEffect(() => {
    const media = window.matchMedia(darkQuery);
    const onChange = () => setPrefersDark(media.matches);
    onChange();
    media.addEventListener('change', onChange);
    return () => media.removeEventListener('change', onChange);
  }, []);
  return prefersDark;
}

/** Applies the theme setting to the document and returns the dark flag. */
export function useTheme(theme: string): boolean {
  const dark = isDarkTheme(theme, usePrefersDark());
  // As the render commits, so the browser never paints a frame in the other theme.
  useLayoutEffect(() => {
    document.documentElement.classList.toggle('dark', dark);
  }, [dark]);
  return dark;
}
