// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { QueryClientProvider } from '@tanstack/react-query';
import { useState } from 'react';
import { toast } from '../../components/ui/toast';
import { createQueryClient } from '../../api/queryClient';
import type { ProcessInfo } from '../../api/types';
import { initI18n } from '../../i18n';
import { makeProcess } from '../../mock/data';
import { KillProcessDialog } from './KillProcessDialog';

const bridge = vi.hoisted(() => ({ invokeCommand: vi.fn(), listenEvent: vi.fn() }));
vi.mock('../../bridge', () => ({ ...bridge, insideShell: false }));
vi.mock('../../components/ui/toast', () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

const i18n = initI18n();

const cupsd = makeProcess(1481, 'cupsd');
const sshd = makeProcess(1444, 'sshd');

/** The page's side of the dialog: the process waiting in it, and one button per row. */
function Harness() {
  const [killing, setKilling] = useState<ProcessInfo>();
  return (
    <>
      {[cupsd, sshd].map((p) => (
        <button key={p.pid} type="button" onClick={() => setKilling(p)}>
          {`open ${p.name}`}
        </button>
      ))}
      <KillProcessDialog process={killing} onClose={() => setKilling(undefined)} />
    </>
  );
}

/** Each kill call waits until the test settles it. */
const settle = new Map<number, { resolve: () => void; reject: (error: unknown) => void }>();

beforeEach(async () => {
  await i18n.changeLanguage('es');
  settle.clear();
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
  bridge.invokeCommand.mockReset();
  bridge.invokeCommand.mockImplementation((cmd: string, args: { pid: number }) =>
    cmd === 'kill_process'
      ? new Promise((resolve, reject) => settle.set(args.pid, { resolve: () => resolve(null), reject }))
      : new Promise(() => {}),
  );
  render(
    <QueryClientProvider client={createQueryClient()}>
      <Harness />
    </QueryClientProvider>,
  );
});

afterEach(cleanup);

const open = (p: ProcessInfo) => fireEvent.click(screen.getByRole('button', { name: `open ${p.name}` }));
const dialogFor = (p: ProcessInfo) => screen.queryByRole('dialog', { name: `¿Terminar «${p.name}» (PID ${p.pid})?` });
const terminate = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Terminar' });
const forceKill = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Forzar cierre' });

describe('KillProcessDialog', () => {
  it('keeps a call cancelled away from the dialog of another process', async () => {
    open(cupsd);
    fireEvent.click(terminate());
    await waitFor(() => expect(settle.has(cupsd.pid)).toBe(true));
    expect(bridge.invokeCommand).toHaveBeenCalledWith('kill_process', { pid: cupsd.pid, force: false });
    expect(terminate().disabled).toBe(true);
    expect(forceKill().disabled).toBe(true);

    // Cancel while the authorisation prompt is still open, then pick another process.
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    open(sshd);
    expect(dialogFor(sshd)).not.toBeNull();
    expect(terminate().disabled).toBe(false);
    expect(forceKill().disabled).toBe(false);

    await act(async () => settle.get(cupsd.pid)!.resolve());
    expect(toast.success).toHaveBeenCalledWith('Señal enviada a cupsd');
    expect(dialogFor(sshd)).not.toBeNull();
    expect(terminate().disabled).toBe(false);

    fireEvent.click(forceKill());
    await waitFor(() => expect(settle.has(sshd.pid)).toBe(true));
    expect(bridge.invokeCommand).toHaveBeenLastCalledWith('kill_process', { pid: sshd.pid, force: true });
    await act(async () => settle.get(sshd.pid)!.resolve());
    expect(toast.success).toHaveBeenLastCalledWith('Señal enviada a sshd');
    expect(dialogFor(sshd)).toBeNull();
  });

  it('shows the running call again when its own process is reopened, and a failure elsewhere leaves the dialog alone', async () => {
    open(cupsd);
    fireEvent.click(terminate());
    await waitFor(() => expect(settle.has(cupsd.pid)).toBe(true));
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    open(sshd);
    fireEvent.click(terminate());
    await waitFor(() => expect(settle.has(sshd.pid)).toBe(true));
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));

    open(cupsd);
    expect(terminate().disabled).toBe(true);
    await act(async () => settle.get(sshd.pid)!.reject({ kind: 'unauthorized', message: 'denegado' }));
    expect(toast.error).toHaveBeenCalledWith('Autorización cancelada o denegada.');
    expect(dialogFor(cupsd)).not.toBeNull();
    expect(terminate().disabled).toBe(true);

    await act(async () => settle.get(cupsd.pid)!.reject({ kind: 'processNotFound', message: 'gone' }));
    expect(toast.error).toHaveBeenLastCalledWith('El proceso ya no existe.');
    expect(dialogFor(cupsd)).not.toBeNull();
    expect(terminate().disabled).toBe(false);
  });
});
