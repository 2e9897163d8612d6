import { Activity, Layers, LayoutGrid, Settings, type LucideIcon } from 'lucide-react';

export type PageId = 'services' | 'stacks' | 'processes' | 'settings';

export const navPages: readonly { id: PageId; icon: LucideIcon }[] = [
  { id: 'services', icon: LayoutGrid },
  { id: 'stacks', icon: Layers },
  { id: 'processes', icon: Activity },
  { id: 'settings', icon: Settings },
];

/** The page for Ctrl/Meta + 1..4 (Alt not held), or undefined for any other key. */
export function pageForShortcut(event: Pick<KeyboardEvent, 'ctrlKey' | 'metaKey' | 'altKey' | 'key'>): PageId | undefined {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return undefined;
  const index = ['1', '2', '3', '4'].indexOf(event.key);
  return index >= 0 ? navPages[index].id : undefined;
}
