// @vitest-environment jsdom
import { render, screen } from '@testing-library/react';
import { QueryClientProvider } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { createQueryClient } from '../api/queryClient';
import { TooltipProvider } from '../components/ui/Tooltip';
import { initI18n } from '../i18n';
import { makeService, sampleServices } from '../mock/data';
import { ServiceCard } from './services/ServiceCard';
import { StackEditorForm } from './stacks/StackEditorForm';

vi.mock('../bridge', () => ({ insideShell: false, invokeCommand: vi.fn(), listenEvent: vi.fn() }));

const i18n = initI18n();
beforeEach(() => i18n.changeLanguage('es'));

function renderPage(node: ReactNode) {
  return render(
    <QueryClientProvider client={createQueryClient()}>
      <TooltipProvider delayDuration={400}>{node}</TooltipProvider>
    </QueryClientProvider>,
  );
}

describe('names and roles', () => {
  it('the boot mark of a card is a named image that keyboard users can reach for its tooltip', () => {
    const nginx = makeService('nginx.service', 'Nginx', 'web', 'nginx', 'active', true, 'web server');
    renderPage(<ServiceCard service={nginx} favorite={false} onToggleFavorite={() => {}} onOpenDetails={() => {}} />);
    const mark = screen.getByRole('img', { name: 'Arranca con el sistema' });
    expect(mark.tabIndex).toBe(0);
  });

  it('the stack editor labels its service search with its own label', () => {
    renderPage(<StackEditorForm stack={undefined} services={sampleServices()} onSave={() => {}} onCanSaveChange={() => {}} />);
    const search = screen.getByRole('searchbox', { name: 'Servicios' });
    expect(search.getAttribute('placeholder')).toBe('Buscar servicios…');
  });
});
