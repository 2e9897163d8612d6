import type { ServiceInfo } from '../../api/types';
import type { GroupKey, ServiceGroup } from './model';

// Sizes of the card grid in rem. Every card is one height, so the windowed
// grid places its rows by arithmetic instead of measuring them.
export const cardHeightRem = 11;
const cardMinWidthRem = 17.5;
const gapRem = 1;
const headingRem = 1.75; // heading line and the space under it
const groupGapRem = 2;

/** How many cards fit side by side in a grid of this width (in px). */
export function columnsFor(widthPx: number, remPx: number): number {
  return Math.max(1, Math.floor((widthPx + gapRem * remPx) / ((cardMinWidthRem + gapRem) * remPx)));
}

/** One slot of the windowed list: a group's heading, or a row of its cards starting at `from`. */
export type GridSlot =
  | { kind: 'heading'; key: GroupKey; start: number; size: number }
  | { kind: 'cards'; key: GroupKey; from: number; start: number; size: number };

/**
 * The groups as slots in px, as the page lays them out: each group's heading,
 * then rows of `columns` cards, 2rem between groups, 1rem between rows. A
 * row's slot holds the card and the gap under it, so slots follow each other
 * without holes and their sizes can be handed to the virtualizer as they are.
 */
export function gridSlots(groups: readonly ServiceGroup[], columns: number, remPx: number): GridSlot[] {
  const rowSize = (cardHeightRem + gapRem) * remPx;
  const slots: GridSlot[] = [];
  let offset = 0;
  groups.forEach((group, index) => {
    // The last row's slot already holds 1rem of the gap between groups.
    const lead = index === 0 ? 0 : (groupGapRem - gapRem) * remPx;
    const headingSize = lead + headingRem * remPx;
    slots.push({ kind: 'heading', key: group.key, start: offset, size: headingSize });
    offset += headingSize;
    for (let from = 0; from < group.services.length; from += columns) {
      slots.push({ kind: 'cards', key: group.key, from, start: offset, size: rowSize });
      offset += rowSize;
    }
  });
  return slots;
}

/** A card and, in a windowed grid, its grid row and column (from 1). */
export interface PlacedCard {
  service: ServiceInfo;
  row?: number;
  column?: number;
}

/**
 * The units a windowed grid keeps mounted wherever the view is: the list's
 * first card, where Tab enters the grid; its last card while the focus is
 * after the grid, where Shift+Tab enters it; and the focused card with the
 * cards before and after it in list order, across groups, where they go from
 * it. So the browser's own tab order is the list's.
 */
export function keptUnits(groups: readonly ServiceGroup[], focused: string | undefined, focusAfter: boolean): ReadonlySet<string> {
  const list = groups.flatMap((group) => group.services);
  const at = focused === undefined ? -1 : list.findIndex((service) => service.name === focused);
  const indexes = [0, ...(focusAfter ? [list.length - 1] : []), ...(at >= 0 ? [at - 1, at, at + 1] : [])];
  return new Set(indexes.filter((index) => index >= 0 && index < list.length).map((index) => list[index].name));
}

/**
 * The cards of a windowed group to show: those of its rows in view (given by
 * their first index) and the cards of `keep` wherever they are, in list order.
 */
export function cardsInView(
  group: ServiceGroup,
  columns: number,
  rowStarts: readonly number[],
  keep: ReadonlySet<string>,
): PlacedCard[] {
  const shown = new Set<number>();
  for (const from of rowStarts) {
    for (let index = from; index < Math.min(from + columns, group.services.length); index++) shown.add(index);
  }
  group.services.forEach((service, index) => {
    if (keep.has(service.name)) shown.add(index);
  });
  return [...shown]
    .sort((a, b) => a - b)
    .map((index) => ({ service: group.services[index], row: Math.floor(index / columns) + 1, column: (index % columns) + 1 }));
}
