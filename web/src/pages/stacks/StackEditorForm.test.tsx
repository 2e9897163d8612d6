// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { initI18n } from '../../i18n';
import { StackEditorForm } from './StackEditorForm';

const i18n = initI18n();

afterEach(cleanup);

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
