import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { QueryClientProvider } from '@tanstack/react-query';
import { queryClient } from './api/queryClient';
import { App } from './app/App';
import { initI18n } from './i18n';
import { markStartup } from './lib/startup';
import './index.css';

// Imports run first: this is where the page's own code begins.
markStartup('modules-evaluated');
initI18n();
markStartup('i18n-ready');

const root = document.getElementById('root');
if (!root) throw new Error('No se encontró #root');

createRoot(root).render(
  <StrictMode>
    <QueryClientProvider client={queryClient}>
      <App />
    </QueryClientProvider>
  </StrictMode>,
);
