import { createElement, lazy, useEffect, useState, type ComponentType } from 'react';

// React keeps a lazy component's rejection for good; these swap a failed one
// for a fresh one.
const failedParts = new Set<() => void>();

/**
 * Lets every part whose code failed to load load it again on its next render.
 * Called once the failure has been shown, so that a retry really retries.
 */
export function forgetFailedLoads(): void {
  failedParts.forEach((renew) => renew());
  failedParts.clear();
}

/** A component whose code loads on first render, or earlier through `preload`. */
export function lazyComponent<P extends object>(load: () => Promise<ComponentType<P>>) {
  const attempt = () =>
    lazy(() =>
      load().then(
        (component) => ({ default: component }),
        (error: unknown) => {
          failedParts.add(renew);
          throw error;
        },
      ),
    );
  let current = attempt();
  const renew = () => {
    current = attempt();
  };
  function Component(props: P) {
    return createElement(current, props);
  }
  return { Component, preload: load };
}

const preloadDelayMs = 1000;

/**
 * Fetches code that the first paint did not need, a moment after the caller
 * mounts, so that opening it later does not wait. The loaders are module
 * constants; the first ones given are the ones used. A failed preload is left
 * to the render that needs the code, which loads it again and says so.
 */
export function usePreload(...loads: (() => Promise<unknown>)[]): void {
  const [first] = useState(loads);
  useEffect(() => {
    const timer = window.setTimeout(() => first.forEach((load) => load().catch(() => {})), preloadDelayMs);
    return () => window.clearTimeout(timer);
  }, [first]);
}
