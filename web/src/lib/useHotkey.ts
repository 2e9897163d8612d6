import { useEffect, useRef } from 'react';

export function isModifiedKey(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey;
}

/** Ctrl/Meta + letter, Alt not held. The latest handler always runs. */
export function useHotkey(letter: string, handler: () => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const wanted = letter.toLowerCase();
    const onKey = (event: KeyboardEvent) => {
      if (!isModifiedKey(event) || event.key.toLowerCase() !== wanted) return;
      event.preventDefault();
      latest.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [letter]);
}
