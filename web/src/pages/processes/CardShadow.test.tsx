// @vitest-environment jsdom
import { cleanup, render, screen } from '@testing-library/react';
import { cardCorner, shadowBands, shadowReach, type BandEdge } from './CardShadow';
import { StatCard } from './StatCard';

const width = 300;
const height = 90;
const at = ({ from, px }: BandEdge, size: number) => (from === 0 ? px : size + px);
const inBand = (x: number, y: number) =>
  shadowBands.some(
    (band) =>
      x >= at(band.left, width) && x <= at(band.right, width) && y >= at(band.top, height) && y <= at(band.bottom, height),
  );

describe('card shadow bands', () => {
  it('cover every point the shadow can reach outside the card and at its rounded corners', () => {
    for (let x = -shadowReach; x <= width + shadowReach; x += 2) {
      for (let y = -shadowReach; y <= height + shadowReach; y += 2) {
        const outside = x < 0 || x > width || y < 0 || y > height;
        const nearCorner = (x < cardCorner || x > width - cardCorner) && (y < cardCorner || y > height - cardCorner);
        if (outside || nearCorner) expect(inBand(x, y), `${x},${y}`).toBe(true);
      }
    }
  });

  it('leave the inside of the card, past the corner radius, to the card alone', () => {
    for (let x = 2; x <= width - 2; x += 2) {
      for (let y = cardCorner + 1; y <= height - cardCorner - 1; y += 2) expect(inBand(x, y), `${x},${y}`).toBe(false);
    }
  });

  it('draw the stat card shadow while the card itself casts none', () => {
    render(<StatCard icon={null} label="CPU" value="12%" percent={12} />);
    const bands = screen.getAllByTestId('card-shadow');
    expect(bands).toHaveLength(shadowBands.length);
    bands.forEach((band) => expect(band.className).toContain('shadow-card'));
    expect(bands[0].parentElement!.className).not.toContain('shadow-card');
    cleanup();
  });
});
