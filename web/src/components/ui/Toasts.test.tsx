// @vitest-environment jsdom
import { act, render, screen, waitFor } from '@testing-library/react';
import { initI18n } from '../../i18n';
import { toast, toastsListen } from './toast';
import { Toasts } from './Toasts';

initI18n();

describe('toasts asked for before the region has loaded', () => {
  afterEach(() => toastsListen(undefined));

  it('wait for it and then show in order, each with the id it was given at once', async () => {
    const first = toast.success('Stack «Web» iniciado');
    const second = toast.error('nginx.service', { description: 'Acceso denegado' });
    expect(first).not.toEqual(second);

    const region = { success: vi.fn(), error: vi.fn(), dismiss: vi.fn() };
    toastsListen(region as never);
    expect(region.success).toHaveBeenCalledWith('Stack «Web» iniciado', { id: first });
    expect(region.error).toHaveBeenCalledWith('nginx.service', { description: 'Acceso denegado', id: second });

    // Once it listens, a toast goes straight to it.
    toast.success('Stack «Db» detenido', { id: 'db' });
    expect(region.success).toHaveBeenLastCalledWith('Stack «Db» detenido', { id: 'db' });
  });

  it('are never shown once dismissed, by id or all at once', () => {
    const kept = toast.success('kept');
    toast.error('dismissed', { id: 'card-menu' });
    toast.dismiss('card-menu');
    const region = { success: vi.fn(), error: vi.fn(), dismiss: vi.fn() };
    toastsListen(region as never);
    expect(region.success).toHaveBeenCalledWith('kept', { id: kept });
    expect(region.error).not.toHaveBeenCalled();

    toastsListen(undefined);
    toast.success('also dismissed');
    toast.dismiss();
    toastsListen(region as never);
    expect(region.success).toHaveBeenCalledTimes(1);
  });

  it('show in the real region once its code has come', async () => {
    toast.error('Stack «Lenta»: falló lenta.service');
    render(<Toasts dark={false} />);
    expect(await screen.findByText('Stack «Lenta»: falló lenta.service')).toBeTruthy();
    act(() => void toast.success('Stack «Lenta» detenido'));
    await waitFor(() => expect(screen.getByText('Stack «Lenta» detenido')).toBeTruthy());
  });
});
