import type { ReactNode, Ref } from 'react';
import { cn } from '../../lib/cn';

interface PageHeaderProps {
  title: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
  extra?: ReactNode;
  className?: string;
  ref?: Ref<HTMLElement>;
}

export function PageHeader({ title, subtitle, actions, extra, className, ref }: PageHeaderProps) {
  return (
    <header ref={ref} className={cn('sticky top-0 z-10 bg-background px-8 pt-7 pb-4', className)}>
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
