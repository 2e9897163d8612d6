// Names are cut by the characters a reader sees (grapheme clusters: an emoji, a flag, a letter with
// its accents), never by UTF-16 units, which would split a character in two.
const graphemes = typeof Intl.Segmenter === 'function' ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : undefined;

function* charactersOf(text: string): Generator<string> {
  if (!graphemes) {
    // Code points: still never half a character.
    yield* text;
    return;
  }
  for (const { segment } of graphemes.segment(text)) yield segment;
}

/** The first `count` characters of a text, as a reader counts them. */
export function firstCharacters(text: string, count: number): string {
  let cut = '';
  let taken = 0;
  for (const character of charactersOf(text)) {
    if (taken === count) break;
    cut += character;
    taken++;
  }
  return cut;
}

/** A process's initials: the first two characters of its name in upper case. */
export const initials = (name: string) => firstCharacters(name, 2).toUpperCase();
