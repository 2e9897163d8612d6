/** Whether the desktop asks for reduced motion; glides then jump to where they end. */
export function prefersReducedMotion(): boolean {
  return window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
}
