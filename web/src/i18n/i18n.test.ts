import { resolveLanguage, translationsEn, translationsEs } from '.';

function keysOf(table: Record<string, Record<string, string>>): string[] {
  return Object.entries(table).flatMap(([ns, texts]) => Object.keys(texts).map((k) => `${ns}.${k}`)).sort();
}

describe('translation tables', () => {
  it('have the same 143 keys in 13 namespaces, none empty', () => {
    const es = keysOf(translationsEs);
    expect(keysOf(translationsEn)).toEqual(es);
    expect(es).toHaveLength(143);
    expect(Object.keys(translationsEs)).toHaveLength(13);
    for (const table of [translationsEs, translationsEn]) {
      for (const texts of Object.values(table)) {
        for (const text of Object.values(texts)) expect(text.trim()).not.toBe('');
      }
    }
  });

  it('use the same placeholders in both languages', () => {
    const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();
    for (const [ns, texts] of Object.entries(translationsEs)) {
      for (const [key, text] of Object.entries(texts)) {
        const en = (translationsEn as Record<string, Record<string, string>>)[ns][key];
        expect(placeholders(en), `${ns}.${key}`).toEqual(placeholders(text));
      }
    }
  });

  // A login launch stays hidden only when close to tray is on, so the hint must say so.
  it.each([
    ['es', translationsEs],
    ['en', translationsEn],
  ])('%s: the launch-at-login hint names the close-to-tray condition', (_language, table) => {
    expect(table.settings.autostartHint).toContain(table.settings.closeToTray);
  });
});

describe('resolveLanguage', () => {
  it.each([
    ['', 'en-GB', 'en'],
    ['', 'EN', 'en'],
    ['', 'fr-FR', 'es'],
    ['', '', 'es'],
    ['es', 'en-US', 'es'],
    ['en', 'es-ES', 'en'],
    ['de', 'en-US', 'en'],
    [undefined, 'de-DE', 'es'],
  ])('setting %j in a %j web view → %s', (setting, view, language) => {
    expect(resolveLanguage(setting, view)).toBe(language);
  });
});
