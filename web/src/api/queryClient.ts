import { QueryClient } from '@tanstack/react-query';

export const queryKeys = {
  services: ['services'] as const,
  config: ['config'] as const,
  processes: ['processes'] as const,
  autostart: ['autostart'] as const,
  details: (name: string, activeState: string) => ['details', name, activeState] as const,
  logs: (name: string, activeState: string) => ['logs', name, activeState] as const,
  /** Every details and logs entry of one unit, whatever its state. */
  unitViews: (name: string) => [['details', name] as const, ['logs', name] as const],
};

export function createQueryClient(): QueryClient {
  // The back end is in the same program: the desktop's network state (navigator.onLine and the
  // window's online/offline events) says nothing about it, so nothing waits for the network and
  // its return is no reason to fetch.
  return new QueryClient({
    defaultOptions: {
      queries: { retry: 1, refetchOnWindowFocus: true, staleTime: 2000, networkMode: 'always', refetchOnReconnect: false },
      mutations: { networkMode: 'always' },
    },
  });
}

export const queryClient = createQueryClient();
