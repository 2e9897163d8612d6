import { useEffect, useRef } from 'react';
import { aLayerIsOpen } from './openLayers';

export function isModifiedKey(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey;
}

/** Ctrl/Meta + letter, Alt not held, while no dialog, sheet or menu is open. The latest handler always runs. */
export function useHotkey(letter: string, handler: () => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const wanted = letter.toLowerCase();
    const onKey = (event: KeyboardEvent) => {
      if (!isModifiedKey(event) || event.key.toLowerCase() !== wanted || aLayerIsOpen()) return;
      event.preventDefault();
      latest.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [letter]);
}
