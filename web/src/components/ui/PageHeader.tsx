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
 * Keeps a control that takes the focus (Tab, Shift+Tab, a focus handed back) from standing under
 * the sticky header: the page scrolls it clear. Controls in the header itself never move the page.
 */
function useFocusClearOfHeader(header: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const element = header.current;
    const scroller = element?.closest<HTMLElement>('main');
    if (!element || !scroller) return;
    const onFocusIn = (event: FocusEvent) => {
      const target = event.target as HTMLElement;
      if (element.contains(target)) return;
      const hidden = element.getBoundingClientRect().bottom - target.getBoundingClientRect().top;
      if (hidden > 0) scroller.scrollBy({ top: -hidden });
    };
    scroller.addEventListener('focusin', onFocusIn);
    return () => scroller.removeEventListener('focusin', onFocusIn);
  }, [header]);
}

export function PageHeader({ title, subtitle, actions, extra, className, ref }: PageHeaderProps) {
  const own = useRef<HTMLElement>(null);
  useFocusClearOfHeader(own);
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
