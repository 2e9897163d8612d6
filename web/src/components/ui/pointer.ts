import type { PointerEvent } from 'react';

/** Whether the pointer left for the element or something inside it. */
export function leftFor(event: PointerEvent, element: Element | null | undefined): boolean {
  return event.relatedTarget instanceof Node && element?.contains(event.relatedTarget) === true;
}
