import {
  cloneElement,
  createContext,
  Suspense,
  useCallback,
  useContext,
  useId,
  useRef,
  useState,
  type FocusEvent,
  type PointerEvent,
  type ReactElement,
  type ReactNode,
} from 'react';
import { lazyComponent } from '../../lib/lazy';
import { LoadBoundary } from './LoadBoundary';
import { leftFor } from './pointer';
import type { TooltipSide } from './tooltipPlacement';

// The bubble and its placement engine load apart from the page's first render; `App` fetches them
// soon after, well before a tooltip is likely to show.
const bubble = lazyComponent(() => import('./TooltipBubble').then((module) => module.TooltipBubble));
export const preloadTooltip = bubble.preload;

const DelayContext = createContext(700);

/** Sets how long the pointer rests on a trigger before its tooltip opens. */
export function TooltipProvider({ delayDuration, children }: { delayDuration: number; children: ReactNode }) {
  return <DelayContext.Provider value={delayDuration}>{children}</DelayContext.Provider>;
}

interface TriggerProps {
  'aria-describedby'?: string;
  onPointerEnter?: (event: PointerEvent<HTMLElement>) => void;
  onPointerLeave?: (event: PointerEvent<HTMLElement>) => void;
  onPointerDown?: (event: PointerEvent<HTMLElement>) => void;
  onFocus?: (event: FocusEvent<HTMLElement>) => void;
  onBlur?: (event: FocusEvent<HTMLElement>) => void;
}

interface TooltipProps {
  content: ReactNode;
  children: ReactElement<TriggerProps>;
  side?: TooltipSide;
  className?: string;
}

function focusVisible(element: HTMLElement): boolean {
  try {
    return element.matches(':focus-visible');
  } catch {
    return true;
  }
}

/**
 * A tooltip on its one trigger element: shown after the provider's delay while
 * the pointer rests on it, at once on keyboard focus; hidden on blur, press,
 * Escape, and when the pointer leaves both the trigger and the bubble (it may
 * move onto the bubble, to read or select it, so the bubble is placed where it
 * covers no other control). The bubble follows its trigger wherever it moves,
 * and hides while the trigger is out of view or under another layer. The trigger
 * only gains a few handlers; the bubble exists while shown. A grid with a
 * tooltip on every card costs nothing more per card than those handlers.
 */
export function Tooltip({ content, children, side = 'top', className }: TooltipProps) {
  const delay = useContext(DelayContext);
  const id = useId();
  const [anchor, setAnchor] = useState<HTMLElement>();
  const timer = useRef<number>(undefined);
  const hide = useCallback(() => {
    window.clearTimeout(timer.current);
    setAnchor(undefined);
  }, []);
  // No clean-up effect for the timer: one that fires after the trigger has gone only sets the
  // state of an unmounted component, which React ignores, and an effect per trigger is a cost
  // on every row a long list mounts while it scrolls.

  const own = children.props;
  const trigger = cloneElement(children, {
    'aria-describedby': anchor ? id : own['aria-describedby'],
    onPointerEnter: (event: PointerEvent<HTMLElement>) => {
      own.onPointerEnter?.(event);
      if (event.pointerType === 'touch') return;
      const element = event.currentTarget;
      window.clearTimeout(timer.current);
      timer.current = window.setTimeout(() => setAnchor(element), delay);
    },
    onPointerLeave: (event: PointerEvent<HTMLElement>) => {
      own.onPointerLeave?.(event);
      if (!leftFor(event, document.getElementById(id))) hide();
    },
    onPointerDown: (event: PointerEvent<HTMLElement>) => {
      own.onPointerDown?.(event);
      hide();
    },
    onFocus: (event: FocusEvent<HTMLElement>) => {
      own.onFocus?.(event);
      // Focus that follows a click does not show it.
      if (focusVisible(event.currentTarget)) setAnchor(event.currentTarget);
    },
    onBlur: (event: FocusEvent<HTMLElement>) => {
      own.onBlur?.(event);
      hide();
    },
  });
  return (
    <>
      {trigger}
      {anchor && (
        // Should its code fail to load, a toast says so; its retry shows the bubble again.
        <LoadBoundary away={{ close: hide, reopen: () => setAnchor(anchor) }}>
          <Suspense>
            <bubble.Component id={id} anchor={anchor} side={side} className={className} onDismiss={hide}>
              {content}
            </bubble.Component>
          </Suspense>
        </LoadBoundary>
      )}
    </>
  );
}

