import { firstCharacters, initials } from './text';

describe('initials', () => {
  it.each([
    ['kworker/0:1', 'KW'],
    ['x😀y', 'X😀'],
    ['😀😃z', '😀😃'],
    ['🇪🇸es', '🇪🇸E'],
    ['👩‍💻dev', '👩‍💻D'],
    ['e\u0301tude', 'E\u0301T'],
    ['ñu', 'ÑU'],
    ['a', 'A'],
    ['', ''],
  ])('%s gives %s', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});

describe('firstCharacters', () => {
  it.each([
    ['short text untouched', 'Web', 40, 'Web'],
    ['cut at the count', 'abcdef', 3, 'abc'],
    ['forty emoji of forty-five', '😀'.repeat(45), 40, '😀'.repeat(40)],
    ['a flag stays whole', 'ab🇪🇸', 3, 'ab🇪🇸'],
  ])('%s', (_case, text, count, expected) => {
    expect(firstCharacters(text, count)).toBe(expected);
  });
});
