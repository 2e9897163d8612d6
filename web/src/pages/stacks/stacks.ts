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

/**
 * Where a stack stands in the list. Ids need not be unique, so an id alone may name several
 * stacks: a stack is its id and how many stacks before it share that id (0 for the first, the
 * one a lookup by id alone finds).
 */
export interface StackPlace {
  id: string;
  sameIdBefore: number;
}

/** The place of `stack`, an element of `stacks`. */
export function placeOf(stacks: readonly Stack[], stack: Stack): StackPlace {
  const before = stacks.slice(0, Math.max(stacks.indexOf(stack), 0));
  return { id: stack.id, sameIdBefore: before.filter((s) => s.id === stack.id).length };
}

/** The index of the stack at `place`, or -1 when the list has no such stack. */
export function indexOfPlace(stacks: readonly Stack[], place: StackPlace): number {
  let seen = 0;
  for (const [index, stack] of stacks.entries()) {
    if (stack.id !== place.id) continue;
    if (seen === place.sameIdBefore) return index;
    seen += 1;
  }
  return -1;
}

/** The list with the stack at `place` changed by `change`; every other stack stays as it is. */
export function changeStackAt(stacks: readonly Stack[], place: StackPlace, change: (stack: Stack) => Stack): Stack[] {
  const index = indexOfPlace(stacks, place);
  return stacks.map((s, i) => (i === index ? change(s) : s));
}

/** The list without the stack at `place`. */
export function removeStackAt(stacks: readonly Stack[], place: StackPlace): Stack[] {
  const index = indexOfPlace(stacks, place);
  return stacks.filter((_, i) => i !== index);
}

/** A key per stack that no other stack of the list has, also when ids repeat. */
export function stackKeys(stacks: readonly Stack[]): string[] {
  const seen = new Map<string, number>();
  return stacks.map(({ id }) => {
    const before = seen.get(id) ?? 0;
    seen.set(id, before + 1);
    return before === 0 ? id : `${id}\n${before}`;
  });
}

export interface EditorValues {
  name: string;
  color: string;
  units: string[];
}

/** Applies the editor's values: an edit keeps id and startOnLaunch; a new stack gets a fresh id. */
export function applyEditorValues(stacks: readonly Stack[], editing: StackPlace | undefined, values: EditorValues): Stack[] {
  if (editing) {
    return changeStackAt(stacks, editing, (s) => ({ ...s, name: values.name, color: values.color, units: values.units }));
  }
  return [...stacks, { id: newStackId(values.name, stacks), startOnLaunch: false, ...values }];
}

function newStackId(name: string, stacks: readonly Stack[]): string {
  return uniqueId(slugify(name), stacks.map((s) => s.id));
}
