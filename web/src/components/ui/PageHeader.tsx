import { useCallback, useLayoutEffect, useRef, type ReactNode, type Ref, type RefObject } from 'react';
import { cn } from '../../lib/cn';

interface PageHeaderProps {
  title: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
  extra?: ReactNode;
  className?: string;
  ref?: Ref<HTMLElement>;
}

/**
 * Keeps the page's scroller from bringing a control into view under the sticky header: the
 * scroller's top padding for scrolling (Tab, a focus handed back) follows the header's height.
 */
function useScrollClearOfHeader(header: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const element = header.current;
    const scroller = element?.closest<HTMLElement>('main');
    if (!element || !scroller || typeof ResizeObserver === 'undefined') return;
    const follow = () => (scroller.style.scrollPaddingTop = `${element.offsetHeight}px`);
    follow();
    const observer = new ResizeObserver(follow);
    observer.observe(element);
    return () => {
      observer.disconnect();
      scroller.style.scrollPaddingTop = '';
    };
  }, [header]);
}

export function PageHeader({ title, subtitle, actions, extra, className, ref }: PageHeaderProps) {
  const own = useRef<HTMLElement>(null);
  useScrollClearOfHeader(own);
  const setRef = useCallback(
    (node: HTMLElement | null) => {
      own.current = node;
      if (typeof ref === 'function') ref(node);
      else if (ref) ref.current = node;
    },
    [ref],
  );
  return (
    <header ref={setRef} className={cn('sticky top-0 z-10 bg-background px-8 pt-7 pb-4', className)}>
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <h1 className="text-2xl font-semibold tracking-tight">{title}</h1>
          {subtitle !== undefined && <p className="mt-0.5 text-sm whitespace-pre text-muted">{subtitle}</p>}
        </div>
        {actions && <div className="flex shrink-0 items-center gap-2">{actions}</div>}
      </div>
      {extra && <div className="mt-4">{extra}</div>}
    </header>
  );
}
