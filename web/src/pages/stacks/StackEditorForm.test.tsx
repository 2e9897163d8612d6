// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import type { Stack } from '../../api/types';
import { initI18n } from '../../i18n';
import { sampleServices } from '../../mock/data';
import { StackEditorForm } from './StackEditorForm';
import type { EditorValues } from './stacks';

const i18n = initI18n();
beforeEach(() => i18n.changeLanguage('es'));

// Only the units the cases list: the candidate grid stays small.
const services = sampleServices().filter((s) => ['nginx.service', 'mariadb.service', 'redis-server.service', 'php8.4-fpm.service'].includes(s.name));
const stackOf = (units: string[]): Stack => ({ id: 'web', name: 'Web', color: '#6366f1', units, startOnLaunch: false });

function renderEditor(units: string[]) {
  const saved: EditorValues[] = [];
  render(<StackEditorForm stack={stackOf(units)} services={services} onSave={(v) => saved.push(v)} onCanSaveChange={() => {}} />);
  return saved;
}

// Plain selectors: role queries with names are slow in a DOM this size.
const rows = () => [...document.querySelectorAll('ol[aria-label="Orden de arranque"] > li')];
const shown = () => rows().map((row) => row.textContent);
const rowButton = (index: number, name: string) => rows()[index].querySelector<HTMLElement>(`button[aria-label="${name}"]`)!;
const save = () => fireEvent.submit(document.getElementById('stack-editor-form')!);

describe('StackEditorForm order list', () => {
  it('shows a unit listed twice as two rows, removes only the entry pressed and saves what it shows', () => {
    const saved = renderEditor(['nginx.service', 'nginx.service', 'php8.4-fpm.service']);
    expect(shown()).toEqual(['1Nginx', '2Nginx', '3PHP 8.4 FPM']);

    fireEvent.click(rowButton(1, 'Quitar'));
    expect(shown()).toEqual(['1Nginx', '2PHP 8.4 FPM']);
    save();
    expect(saved.map((v) => v.units)).toEqual([['nginx.service', 'php8.4-fpm.service']]);
  });

  it('moves one entry of a unit listed twice, not both', () => {
    const saved = renderEditor(['nginx.service', 'php8.4-fpm.service', 'nginx.service']);
    fireEvent.click(rowButton(2, 'Subir'));
    save();
    expect(saved.map((v) => v.units)).toEqual([['nginx.service', 'nginx.service', 'php8.4-fpm.service']]);
  });

  // [case, units, row pressed, button, order after, focused row (none: the service search), focused button]
  it.each<[string, string[], number, string, string[], number | undefined, string | undefined]>([
    ['up to the first place: the moved unit keeps it on its other arrow', ['nginx.service', 'mariadb.service'], 1, 'Subir', ['1MariaDB', '2Nginx'], 0, 'Bajar'],
    ['down to the last place: likewise', ['nginx.service', 'mariadb.service'], 0, 'Bajar', ['1MariaDB', '2Nginx'], 1, 'Subir'],
    ['up, not to the first place: the same arrow, on the moved unit', ['nginx.service', 'mariadb.service', 'redis-server.service'], 2, 'Subir', ['1Nginx', '2Redis', '3MariaDB'], 1, 'Subir'],
    ['removing a row: the next row', ['nginx.service', 'mariadb.service', 'redis-server.service'], 0, 'Quitar', ['1MariaDB', '2Redis'], 0, 'Quitar'],
    ['removing the last row: the one before', ['nginx.service', 'mariadb.service'], 1, 'Quitar', ['1Nginx'], 0, 'Quitar'],
    ['removing the only row: the service search', ['nginx.service'], 0, 'Quitar', [], undefined, undefined],
  ])('keeps the focus in the form: %s', (_case, units, index, button, after, focusedRow, focusedButton) => {
    renderEditor(units);
    const pressed = rowButton(index, button);
    act(() => pressed.focus());
    fireEvent.click(pressed);
    expect(shown()).toEqual(after);
    const expected =
      focusedRow === undefined ? screen.getByRole('searchbox', { name: 'Servicios' }) : rowButton(focusedRow, focusedButton!);
    expect(document.activeElement).toBe(expected);
  });
});

describe('the stack name', () => {
  it.each([
    ['letters', 'n'.repeat(45), 'n'.repeat(40)],
    ['emoji, each one character', '😀'.repeat(45), '😀'.repeat(40)],
    ['flags, never half of one', '🇪🇸'.repeat(41), '🇪🇸'.repeat(40)],
  ])('keeps at most 40 characters: %s', async (_case, typed, kept) => {
    await i18n.changeLanguage('es');
    render(<StackEditorForm stack={undefined} services={[]} onSave={vi.fn()} onCanSaveChange={vi.fn()} />);
    const name = screen.getByRole<HTMLInputElement>('textbox', { name: 'Nombre' });
    fireEvent.change(name, { target: { value: typed } });
    expect(name.value).toBe(kept);
  });
});
