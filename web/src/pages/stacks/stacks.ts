import type { QueryClient } from '@tanstack/react-query';
import { queryKeys } from '../../api/queryClient';
import type { ServiceInfo, Stack } from '../../api/types';
import { slugify, uniqueId } from '../../lib/ids';

export const stackColors = ['#6366f1', '#22c55e', '#f59e0b', '#ef4444', '#06b6d4', '#ec4899', '#8b5cf6', '#64748b'] as const;

export interface StackMember {
  unit: string;
  service: ServiceInfo | undefined;
}

export interface StackSummary {
  members: StackMember[];
  active: number;
  total: number;
  allActive: boolean;
}

export function summarizeStack(stack: Pick<Stack, 'units'>, services: readonly ServiceInfo[]): StackSummary {
  const members = stack.units.map((unit) => ({ unit, service: services.find((s) => s.name === unit) }));
  const active = members.filter((m) => m.service?.activeState === 'active').length;
  return { members, active, total: members.length, allActive: active === members.length };
}

export function unitDisplayName(client: QueryClient, unit: string): string {
  return client.getQueryData<ServiceInfo[]>(queryKeys.services)?.find((s) => s.name === unit)?.displayName ?? unit;
}

export interface EditorValues {
  name: string;
  color: string;
  units: string[];
}

/** Applies the editor's values: an edit keeps id and startOnLaunch; a new stack gets a fresh id. */
export function applyEditorValues(stacks: readonly Stack[], editing: Stack | undefined, values: EditorValues): Stack[] {
  if (editing) {
    return stacks.map((s) => (s.id === editing.id ? { ...s, name: values.name, color: values.color, units: values.units } : s));
  }
  return [...stacks, { id: newStackId(values.name, stacks), startOnLaunch: false, ...values }];
}

function newStackId(name: string, stacks: readonly Stack[]): string {
  return uniqueId(slugify(name), stacks.map((s) => s.id));
}
