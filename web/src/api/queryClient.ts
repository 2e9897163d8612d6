import { QueryClient } from '@tanstack/react-query';

export const queryKeys = {
  services: ['services'] as const,
  config: ['config'] as const,
  processes: ['processes'] as const,
  autostart: ['autostart'] as const,
  details: (name: string, activeState: string) => ['details', name, activeState] as const,
  logs: (name: string, activeState: string) => ['logs', name, activeState] as const,
};

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { retry: 1, refetchOnWindowFocus: true, staleTime: 2000 },
    },
  });
}

export const queryClient = createQueryClient();
