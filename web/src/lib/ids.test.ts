import { slugify, uniqueId } from './ids';

describe('slugify', () => {
  it.each([
    ['Café Web', 'cafe-web'],
    ['  LEMP  ', 'lemp'],
    ['Mi proyecto (v2)!', 'mi-proyecto-v2'],
    ['Ñandú_API', 'nandu-api'],
    ['***', 'stack'],
    ['Сервер', 'stack'],
    ['', 'stack'],
  ])('%j → %j', (name, id) => {
    expect(slugify(name)).toBe(id);
  });
});

describe('uniqueId', () => {
  it.each([
    ['cafe-web', [], 'cafe-web'],
    ['cafe-web', ['cafe-web'], 'cafe-web-2'],
    ['cafe-web', ['cafe-web', 'cafe-web-2'], 'cafe-web-3'],
    ['web', ['web', 'web-3'], 'web-2'],
  ])('%j among %j → %j', (base, existing, id) => {
    expect(uniqueId(base, existing)).toBe(id);
  });
});
