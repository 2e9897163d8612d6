import { Component, createRef, type ReactNode } from 'react';
import { prefersReducedMotion } from '../../lib/motion';

type Positions = Map<string, { left: number; top: number }>;

const glideMs = 200;

/** The items (elements carrying data-{key}) under the container, by their key. */
function items(container: HTMLElement, key: string): [string, HTMLElement][] {
  return [...container.querySelectorAll<HTMLElement>(`[data-${key}]`)].map((item) => [item.dataset[key] ?? '', item]);
}

function positions(container: HTMLElement, key: string): Positions {
  const result: Positions = new Map();
  for (const [id, item] of items(container, key)) {
    const { left, top } = item.getBoundingClientRect();
    result.set(id, { left, top });
  }
  return result;
}

interface GlideProps {
  /** The data attribute that names each item: "unit" for data-unit. */
  itemKey: string;
  /** Changes whenever items are added, removed or reordered. */
  order: string;
  className?: string;
  children: ReactNode;
}

/**
 * Slides the items of a grid from their old places to their new ones when
 * the order changes: positions are read just before React changes the page
 * and again after it, and each moved item plays a transform from the old
 * place back to none. An item that moved to another parent is followed by
 * its key. Nothing is measured on other renders. A class, because only
 * getSnapshotBeforeUpdate runs before the DOM changes.
 */
export class Glide extends Component<GlideProps> {
  private readonly container = createRef<HTMLDivElement>();

  getSnapshotBeforeUpdate(previous: GlideProps): Positions | null {
    const element = this.container.current;
    if (previous.order === this.props.order || !element || prefersReducedMotion()) return null;
    return positions(element, this.props.itemKey);
  }

  componentDidUpdate(_previous: GlideProps, _state: unknown, before: Positions | null): void {
    const element = this.container.current;
    if (!before || !element) return;
    // All reads first, then all writes: one layout for the whole grid.
    const after = positions(element, this.props.itemKey);
    for (const [id, item] of items(element, this.props.itemKey)) {
      const from = before.get(id);
      const to = after.get(id);
      if (!from || !to || typeof item.animate !== 'function') continue;
      const dx = from.left - to.left;
      const dy = from.top - to.top;
      if (Math.abs(dx) < 0.5 && Math.abs(dy) < 0.5) continue;
      item.animate([{ transform: `translate(${dx}px, ${dy}px)` }, { transform: 'none' }], {
        duration: glideMs,
        easing: 'cubic-bezier(0.2, 0, 0, 1)',
      });
    }
  }

  render() {
    return (
      <div ref={this.container} className={this.props.className}>
        {this.props.children}
      </div>
    );
  }
}
