import { fuzzyFilter, fuzzyScore, normalizeText } from './fuzzy';

describe('fuzzyScore', () => {
  it.each([
    ['ngx', 'nginx', 15], // n at 0: 1 + 5; g adjacent: 8; x at 4: 1
    ['ngi', 'nginx', 999.8], // substring at 0, 0.2 length penalty
    ['xz', 'nginx', undefined],
    ['', 'nginx', 0],
    ['   ', 'nginx', 0],
    ['NGINX', 'nginx', 1000],
    ['cafe', 'Café', 1000],
    ['ps', 'php-fpm.service', 12], // p at 0: 1 + 5; s after ".": 1 + 5
  ])('%j against %j → %s', (query, text, score) => {
    const result = fuzzyScore(query, text);
    if (score === undefined) expect(result).toBeUndefined();
    else expect(result).toBeCloseTo(score, 10);
  });

  it('prefers earlier and tighter substring matches', () => {
    expect(fuzzyScore('sql', 'mysql')!).toBeGreaterThan(fuzzyScore('sql', 'postgresql')!);
  });

  it('normalizes accents, case and outer blanks', () => {
    expect(normalizeText('  Ámbito  ')).toBe('ambito');
  });
});

describe('fuzzyFilter', () => {
  const items = ['redis', 'nginx', 'engine-x', 'mariadb'];
  const byName = (s: string) => [s];

  it('returns everything in order for a blank query', () => {
    expect(fuzzyFilter(items, '  ', byName)).toEqual(items);
  });

  it('drops non-matches and ranks best first', () => {
    expect(fuzzyFilter(items, 'ngx', byName)).toEqual(['nginx', 'engine-x']);
    expect(fuzzyFilter(items, 'mdb', byName)).toEqual(['mariadb']);
  });

  it('takes the best field and keeps list order among equal scores', () => {
    const rows = [
      { id: 1, fields: ['zzz', 'db one'] },
      { id: 2, fields: ['db two'] },
      { id: 3, fields: ['nothing'] },
    ];
    expect(fuzzyFilter(rows, 'db', (r) => r.fields).map((r) => r.id)).toEqual([1, 2]);
  });
});
