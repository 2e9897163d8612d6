// @vitest-environment jsdom
import { createRef } from 'react';
import { act, cleanup, render, screen } from '@testing-library/react';
import { initI18n } from '../../i18n';
import { TranslationProvider } from '../../i18n/useT';
import { makeProcess } from '../../mock/data';
import { ProcessList } from './ProcessList';

const i18n = initI18n();

describe('ProcessList', () => {
  // jsdom lays nothing out: the list is given a window's room for its rows.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(480);
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(800);
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it('names every row’s terminate button in the language chosen since', async () => {
    await i18n.changeLanguage('es');
    render(
      <TranslationProvider>
        <ProcessList rows={[makeProcess(1481, 'cupsd'), makeProcess(1444, 'sshd')]} onKill={() => {}} header={createRef()} />
      </TranslationProvider>,
    );
    expect(screen.getByRole('button', { name: 'Terminar cupsd' })).toBeTruthy();

    await act(() => i18n.changeLanguage('en'));
    expect(screen.getByRole('button', { name: 'Terminate cupsd' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Terminate sshd' })).toBeTruthy();
  });

  it('shows the first two characters of a name without an icon, whole, in upper case', () => {
    render(
      <TranslationProvider>
        <ProcessList rows={[makeProcess(4321, 'kworker/0:1'), makeProcess(4322, 'x😀y')]} onKill={() => {}} header={createRef()} />
      </TranslationProvider>,
    );
    expect(screen.getByText('KW')).toBeTruthy();
    expect(screen.getByText('X😀')).toBeTruthy();
  });
});
