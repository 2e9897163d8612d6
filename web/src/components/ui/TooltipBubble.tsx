import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { autoUpdate, computePosition } from '@floating-ui/dom';
import { cn } from '../../lib/cn';
import { leftFor } from './pointer';
import { tooltipMiddleware, type Box, type TooltipSide } from './tooltipPlacement';

export interface BubbleProps {
  id: string;
  anchor: HTMLElement;
  side: TooltipSide;
  className?: string;
  children: ReactNode;
  onDismiss: () => void;
}

// What the pointer or the keyboard may go to next: a bubble is never placed over one of these.
const controls = 'a[href], button, input, select, textarea, summary, [tabindex]:not([tabindex="-1"]), [role=button], [role=switch], [role=menuitem]';

/** The boxes of the page's controls other than the trigger and what holds it. */
function otherControls(anchor: HTMLElement): Box[] {
  const boxes: Box[] = [];
  for (const control of document.querySelectorAll(controls)) {
    if (control.contains(anchor) || anchor.contains(control)) continue;
    const box = control.getBoundingClientRect();
    if (box.width > 0 && box.height > 0) boxes.push(box);
  }
  return boxes;
}

/** Whether something drawn over the trigger, such as a sticky header or a backdrop, hides its middle. */
function underAnotherLayer(anchor: HTMLElement, bubble: HTMLElement): boolean {
  const box = anchor.getBoundingClientRect();
  const top = document.elementFromPoint?.(box.left + box.width / 2, box.top + box.height / 2);
  return top != null && !anchor.contains(top) && !top.contains(anchor) && !bubble.contains(top);
}

interface Place {
  x: number;
  y: number;
  side: TooltipSide;
  hidden: boolean;
  bridge?: Box;
}

export function TooltipBubble({ id, anchor, side, className, children, onDismiss }: BubbleProps) {
  const bubble = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<Place>();
  // Placed again whenever the trigger or the bubble moves or changes size: a scroll, a window made smaller, rows
  // reordered by a poll. Hidden while the trigger is out of view or under another layer.
  useLayoutEffect(() => {
    const floating = bubble.current;
    if (!floating) return;
    let current = true;
    const update = () =>
      void computePosition(anchor, floating, {
        placement: side,
        strategy: 'fixed',
        middleware: tooltipMiddleware(side, otherControls(anchor)),
      }).then(({ x, y, placement, middlewareData }) => {
        if (!current) return;
        const hidden = middlewareData.hide?.referenceHidden === true || underAnotherLayer(anchor, floating);
        setPlace({ x, y, side: placement as TooltipSide, hidden, bridge: middlewareData.bridge?.box });
      });
    const stop = autoUpdate(anchor, floating, update);
    return () => {
      current = false;
      stop();
    };
  }, [anchor, side]);
  useLayoutEffect(() => {
    // Escape on the trigger or in the bubble is the bubble's alone: a dialog or sheet around the
    // trigger (Radix listens on the document, capturing; the window's capture phase comes first)
    // stays open. Escape meant for anything else closes the bubble and goes on to it.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      const target = event.target instanceof Node ? event.target : null;
      if (target && (anchor.contains(target) || bubble.current?.contains(target))) {
        event.preventDefault();
        event.stopPropagation();
      }
      onDismiss();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [anchor, onDismiss]);
  const shown = place !== undefined && !place.hidden;
  return createPortal(
    <div
      ref={bubble}
      id={id}
      role="tooltip"
      data-side={place?.side ?? side}
      onPointerLeave={(event) => !leftFor(event, anchor) && onDismiss()}
      className={cn(
        'fixed top-0 left-0 z-50 animate-fade-in rounded-md bg-foreground px-2 py-1 text-xs font-medium text-background shadow-lg',
        className,
      )}
      style={{
        transform: place && `translate(${place.x}px, ${place.y}px)`,
        visibility: shown ? undefined : 'hidden',
      }}
    >
      {children}
      {/* The gap to the trigger, so the pointer crosses into the bubble; nothing around it. */}
      {shown && place.bridge && (
        <span
          aria-hidden
          data-testid="tooltip-bridge"
          className="absolute"
          style={{ left: place.bridge.left, top: place.bridge.top, width: place.bridge.width, height: place.bridge.height }}
        />
      )}
    </div>,
    document.body,
  );
}
