import { lazy, useEffect, useState, type ComponentType } from 'react';

/** A component whose code loads on first render, or earlier through `preload`. */
export function lazyComponent<P extends object>(load: () => Promise<ComponentType<P>>) {
  return { Component: lazy(() => load().then((component) => ({ default: component }))), preload: load };
}

const preloadDelayMs = 1000;

/**
 * Fetches code that the first paint did not need, a moment after the caller
 * mounts, so that opening it later does not wait. The loaders are module
 * constants; the first ones given are the ones used.
 */
export function usePreload(...loads: (() => Promise<unknown>)[]): void {
  const [first] = useState(loads);
  useEffect(() => {
    const timer = window.setTimeout(() => first.forEach((load) => void load()), preloadDelayMs);
    return () => window.clearTimeout(timer);
  }, [first]);
}
