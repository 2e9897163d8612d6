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

export interface GroupSection {
  key: GroupKey;
  group: ServiceGroup;
  top: number;
  height: number;
}

/** One slot of the windowed list: a group's heading, or a row of its cards starting at `from`. */
export type GridSlot =
  | { kind: 'heading'; key: GroupKey; start: number; size: number }
  | { kind: 'cards'; key: GroupKey; group: ServiceGroup; from: number; start: number; size: number };

export interface GridLayout {
  slots: GridSlot[];
  sections: GroupSection[];
  total: number;
}

/**
 * Places the groups in px: a section per group (its heading, then rows of
 * `columns` cards), 2rem between sections, 1rem between rows. A row's slot
 * holds the card and the gap under it, so slots follow each other without
 * holes and their sizes can be handed to the virtualizer as they are.
 */
export function gridLayout(groups: readonly ServiceGroup[], columns: number, remPx: number): GridLayout {
  const rowSize = (cardHeightRem + gapRem) * remPx;
  const slots: GridSlot[] = [];
  const sections: GroupSection[] = [];
  let offset = 0;
  groups.forEach((group, index) => {
    // The last row's slot already holds 1rem of the gap between sections.
    const lead = index === 0 ? 0 : (groupGapRem - gapRem) * remPx;
    const headingSize = lead + headingRem * remPx;
    slots.push({ kind: 'heading', key: group.key, start: offset, size: headingSize });
    const top = offset + lead;
    offset += headingSize;
    for (let from = 0; from < group.services.length; from += columns) {
      slots.push({ kind: 'cards', key: group.key, group, from, start: offset, size: rowSize });
      offset += rowSize;
    }
    sections.push({ key: group.key, group, top, height: offset - gapRem * remPx - top });
  });
  return { slots, sections, total: Math.max(0, offset - gapRem * remPx) };
}
