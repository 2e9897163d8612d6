// @vitest-environment jsdom
import { fireEvent, render, renderHook, screen } from '@testing-library/react';
import { Suspense } from 'react';
import { toast } from './toast';
import { initI18n } from '../../i18n';
import { lazyComponent, usePreload } from '../../lib/lazy';
import { LoadBoundary } from './LoadBoundary';

vi.mock('./toast', () => ({ toast: { error: vi.fn() } }));

const i18n = initI18n();
const message = 'No se pudo cargar esta parte de la ventana.';

/** A lazy part whose code loads, or fails to, in the given order. */
function part(outcomes: ('fails' | 'loads')[]) {
  const load = vi.fn(() =>
    outcomes.shift() === 'fails' ? Promise.reject(new Error('chunk not fetched')) : Promise.resolve(() => <p>loaded</p>),
  );
  return { load, ...lazyComponent(load) };
}

beforeEach(async () => {
  await i18n.changeLanguage('es');
  // React reports every error a boundary catches.
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.mocked(toast.error).mockClear();
});

describe('a lazy part whose code fails to load', () => {
  it('says so in its place, and its retry loads the code again', async () => {
    const stacks = part(['fails', 'fails', 'loads']);
    render(
      <>
        <nav>sidebar</nav>
        <LoadBoundary>
          <Suspense>
            <stacks.Component />
          </Suspense>
        </LoadBoundary>
      </>,
    );
    await screen.findByText(message);
    expect(screen.getByText('sidebar')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    await screen.findByText(message);
    expect(stacks.load).toHaveBeenCalledTimes(2);

    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    await screen.findByText('loaded');
    expect(stacks.load).toHaveBeenCalledTimes(3);
  });

  it('closes a part that can go away and says so in a toast whose retry opens it again', async () => {
    const menu = part(['fails']);
    const away = { close: vi.fn(), reopen: vi.fn() };
    const { container } = render(
      <LoadBoundary away={away}>
        <Suspense fallback="…">
          <menu.Component />
        </Suspense>
      </LoadBoundary>,
    );
    await vi.waitFor(() => expect(away.close).toHaveBeenCalledTimes(1));
    expect(container.textContent).toBe('');
    expect(toast.error).toHaveBeenCalledTimes(1);
    expect(toast.error).toHaveBeenCalledWith(message, { action: { label: 'Reintentar', onClick: away.reopen } });
  });

  it('leaves no unhandled rejection when its preload fails', async () => {
    vi.useFakeTimers();
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    try {
      // A plain loader: a mock function would handle the rejection itself, to record it.
      let loads = 0;
      const sheet = lazyComponent<object>(() => {
        loads++;
        return Promise.reject(new Error('chunk not fetched'));
      });
      renderHook(() => usePreload(sheet.preload));
      await vi.advanceTimersByTimeAsync(1000);
      expect(loads).toBe(1);
      vi.useRealTimers();
      await new Promise((resolve) => setTimeout(resolve, 10));
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off('unhandledRejection', unhandled);
      vi.useRealTimers();
    }
  });
});
