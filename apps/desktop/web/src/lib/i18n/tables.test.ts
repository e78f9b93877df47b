// The English table's shape, and the other 19 tables hold the same keys
// and placeholders, and every plural category a language's rules can pick.
import { describe, expect, it, vi } from 'vitest';
import { en } from './en';
import { languages, type TextTable } from './i18n';
import { tableLoaders } from './tables';

const tables: Record<string, TextTable> = Object.fromEntries(
  await Promise.all(Object.entries(tableLoaders).map(async ([code, load]) => [code, await load()] as const))
);

const PLURAL_KEYS = ['card.days', 'desk.agents', 'ob.found', 'summary.agentsWorking', 'summary.errors', 'summary.needs', 'yp.toLevel'];
const CATEGORIES = ['zero', 'one', 'two', 'few', 'many', 'other'];

const all: [string, TextTable][] = languages.map(({ code }) => [code, code === 'en' ? en : tables[code]]);

function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]))].sort();
}

/** The English text a key is held to: its own, or for an added plural
 *  category the English "other". */
function englishFor(key: string): string | undefined {
  if (key in en) return en[key];
  const base = key.slice(0, key.lastIndexOf('.'));
  const category = key.slice(key.lastIndexOf('.') + 1);
  return PLURAL_KEYS.includes(base) && CATEGORIES.includes(category) ? en[`${base}.other`] : undefined;
}

describe('the English table', () => {
  it('holds 737 keys in 55 families, with one and other for the seven plural keys', () => {
    const keys = Object.keys(en);
    expect(keys).toHaveLength(737);
    expect(new Set(keys.map((k) => k.split('.')[0])).size).toBe(55);
    const withForms = keys.filter((k) => k.endsWith('.one')).map((k) => k.slice(0, -4));
    expect(withForms.sort()).toEqual([...PLURAL_KEYS].sort());
    for (const key of PLURAL_KEYS) expect([en[`${key}.one`], en[`${key}.other`]]).not.toContain(undefined);
    expect(keys.filter((k) => k.endsWith('.mac'))).toHaveLength(9);
    for (const [key, value] of Object.entries(en)) expect(value, key).not.toBe('');
  });
});

describe('the translation tables', () => {
  it('cover the 19 languages after English and nothing else', () => {
    expect(Object.keys(tables).sort()).toEqual(languages.slice(1).map((l) => l.code).sort());
  });

  it.each(all)('%s has every English key, only plural categories besides, no empty text', (code, table) => {
    const missing = Object.keys(en).filter((k) => !(k in table));
    const extra = Object.keys(table).filter((k) => englishFor(k) === undefined);
    const empty = Object.keys(table).filter((k) => typeof table[k] !== 'string' || table[k].trim() === '');
    expect({ code, missing, extra, empty }).toEqual({ code, missing: [], extra: [], empty: [] });
  });

  it.each(all)('%s keeps every placeholder', (code, table) => {
    const wrong = Object.keys(table)
      .filter((k) => englishFor(k) !== undefined)
      .filter((k) => placeholders(table[k]).join() !== placeholders(englishFor(k)!).join())
      .map((k) => `${k}: ${table[k]}`);
    expect({ code, wrong }).toEqual({ code, wrong: [] });
  });

  it.each(all)('%s has every plural category its rules use', (code, table) => {
    const used = new Intl.PluralRules(code).resolvedOptions().pluralCategories;
    const missing = PLURAL_KEYS.flatMap((key) => used.filter((c) => !(`${key}.${c}` in table)).map((c) => `${key}.${c}`));
    expect({ code, missing }).toEqual({ code, missing: [] });
  });
});

describe('registration', () => {
  // A fresh import transforms the whole translations module: slow on a busy machine.
  it('importing the translations module makes every language speak its own texts', async () => {
    vi.resetModules();
    const i18n = await import('./i18n');
    await import('./translations.svelte');
    await i18n.setLanguage('de');
    expect(i18n.text('gen.language')).toBe('Sprache');
    expect(i18n.pluralText('card.days', 1234)).toBe('1.234 Tage');
    await i18n.setLanguage('ru');
    expect(i18n.pluralText('card.days', 3)).toBe('3 дня');
    expect(i18n.pluralText('card.days', 5)).toBe('5 дней');
    await i18n.setLanguage('ar');
    expect(i18n.pluralText('summary.errors', 2)).toContain('خطآن');
    await i18n.setLanguage('ja');
    expect(i18n.pluralText('card.days', 5)).toBe('5 日');
    await i18n.setLanguage(null);
  }, 30_000);
});
