import type { ExternalToast, toast as sonnerToast } from 'sonner';

type Sonner = typeof import('sonner');
type Message = Parameters<typeof sonnerToast>[0];
export type ToastId = string | number;

interface Shown {
  kind: 'success' | 'error';
  message: Message;
  options: ExternalToast & { id: ToastId };
}
type Request = Shown | { kind: 'dismiss'; id?: ToastId };

/**
 * The toasts' code comes after the first paint (see Toasts). A toast asked for sooner waits here
 * and shows, in order, once the region listens; each gets its id at once, so it can be dismissed
 * before it shows.
 */
let waiting: Shown[] = [];
let region: Sonner['toast'] | undefined;
let lastId = 0;

function send(request: Request): void {
  if (region) deliver(region, request);
  else if (request.kind !== 'dismiss') waiting.push(request);
  // A toast dismissed before it showed is never shown.
  else waiting = request.id === undefined ? [] : waiting.filter((queued) => queued.options.id !== request.id);
}

function deliver(to: Sonner['toast'], request: Request): void {
  if (request.kind === 'dismiss') to.dismiss(request.id);
  else to[request.kind](request.message, request.options);
}

function show(kind: 'success' | 'error') {
  return (message: Message, options?: ExternalToast): ToastId => {
    const id = options?.id ?? `toast-${++lastId}`;
    send({ kind, message, options: { ...options, id } });
    return id;
  };
}

export const toast = {
  success: show('success'),
  error: show('error'),
  /** Without an id, every toast. */
  dismiss: (id?: ToastId): void => send({ kind: 'dismiss', id }),
};

/** Called by the region once it listens (with sonner's `toast`), and with nothing when it goes. */
export function toastsListen(to: Sonner['toast'] | undefined): void {
  region = to;
  if (!to) return;
  const queued = waiting;
  waiting = [];
  queued.forEach((request) => deliver(to, request));
}
