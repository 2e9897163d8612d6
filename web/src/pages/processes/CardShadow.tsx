// The card shadow, drawn as four bands around the card's edges instead of by the card itself.
// A software-painted window repaints a box shadow, blur and all, for every change inside the
// card; split into bands, a change inside the card touches none of them.

/** A distance from the card's start edge (0) or end edge (100), in pixels, outwards negative. */
export interface BandEdge {
  from: 0 | 100;
  px: number;
}
export interface Band {
  left: BandEdge;
  top: BandEdge;
  right: BandEdge;
  bottom: BandEdge;
}

// How far the shadow reaches past the card's edge, and the card's corner radius: the top and
// bottom bands reach that far inside, where the rounded corners let the shadow show.
export const shadowReach = 24;
export const cardCorner = 16;

const start = (px: number): BandEdge => ({ from: 0, px });
const end = (px: number): BandEdge => ({ from: 100, px });

export const shadowBands: readonly Band[] = [
  { left: start(-shadowReach), top: start(-shadowReach), right: end(shadowReach), bottom: start(cardCorner) },
  { left: start(-shadowReach), top: end(-cardCorner), right: end(shadowReach), bottom: end(shadowReach) },
  { left: start(-shadowReach), top: start(cardCorner), right: start(1), bottom: end(-cardCorner) },
  { left: end(-1), top: start(cardCorner), right: end(shadowReach), bottom: end(-cardCorner) },
];

const length = ({ from, px }: BandEdge) => (from === 0 ? `${px}px` : `calc(100% + ${px}px)`);

export function bandClipPath({ left, top, right, bottom }: Band): string {
  const [l, t, r, b] = [left, top, right, bottom].map(length);
  return `polygon(${l} ${t}, ${r} ${t}, ${r} ${b}, ${l} ${b})`;
}

/** The card's shadow; the card is positioned, rounded-2xl and has a 1px border. */
export function CardShadow() {
  return shadowBands.map((band) => {
    const clipPath = bandClipPath(band);
    return (
      <div
        key={clipPath}
        aria-hidden
        data-testid="card-shadow"
        className="pointer-events-none absolute -inset-px rounded-2xl shadow-card"
        style={{ clipPath }}
      />
    );
  });
}
