import { Component, type ReactNode } from 'react';
import { TriangleAlert } from 'lucide-react';
import { toast } from './toast';
import { i18n } from '../../i18n';
import { useT } from '../../i18n/useT';
import { forgetFailedLoads } from '../../lib/lazy';
import { Button } from './Button';
import { EmptyState } from './EmptyState';

interface LoadBoundaryProps {
  children: ReactNode;
  /**
   * For a part that can go away, such as a sheet or a menu: a failure closes
   * it and says so in a toast whose retry opens it again, instead of in place.
   * `close` is given that toast's id.
   */
  away?: { close: (toast: string | number) => void; reopen: () => void };
}

/**
 * Around a lazily loaded part: when its code fails to load, the rest of the
 * window stays up and the failure is told with a retry, which renders the
 * part again and so loads its code again.
 */
export class LoadBoundary extends Component<LoadBoundaryProps, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch() {
    forgetFailedLoads();
    const { away } = this.props;
    if (!away) return;
    away.close(toast.error(i18n.t('common.loadFailed'), { action: { label: i18n.t('common.retry'), onClick: away.reopen } }));
  }

  private retry = () => this.setState({ failed: false });

  render() {
    if (!this.state.failed) return this.props.children;
    return this.props.away ? null : <LoadFailed onRetry={this.retry} />;
  }
}

function LoadFailed({ onRetry }: { onRetry: () => void }) {
  const t = useT();
  return (
    <EmptyState
      icon={<TriangleAlert />}
      title={t('common.loadFailed')}
      action={
        <Button variant="outline" onClick={onRetry}>
          {t('common.retry')}
        </Button>
      }
    />
  );
}
