// The pages' text runtime: which language, the text of a key with English
// as the fallback, plural forms, named arguments, number and date formats,
// and redraws when the language changes, here and in the other windows.
import { emit, listen } from '../shell/shell';
import { en } from './en';

export const languages = [
  { code: 'en', name: 'English' },
  { code: 'tr', name: 'Türkçe' },
  { code: 'es', name: 'Español' },
  { code: 'pt-BR', name: 'Português (Brasil)' },
  { code: 'fr', name: 'Français' },
  { code: 'de', name: 'Deutsch' },
  { code: 'it', name: 'Italiano' },
  { code: 'nl', name: 'Nederlands' },
  { code: 'pl', name: 'Polski' },
  { code: 'ru', name: 'Русский' },
  { code: 'uk', name: 'Українська' },
  { code: 'ar', name: 'العربية' },
  { code: 'hi', name: 'हिन्दी' },
  { code: 'id', name: 'Bahasa Indonesia' },
  { code: 'vi', name: 'Tiếng Việt' },
  { code: 'th', name: 'ไทย' },
  { code: 'ja', name: '日本語' },
  { code: 'ko', name: '한국어' },
  { code: 'zh-CN', name: '简体中文' },
  { code: 'zh-TW', name: '繁體中文' }
] as const;

export type LanguageCode = (typeof languages)[number]['code'];
export type TextTable = Readonly<Record<string, string>>;
export type TextArgs = Readonly<Record<string, unknown>>;

const STORAGE_KEY = 'tamboa.lang';
// Sent through the native side to every other window, since WebKitGTK
// raises no storage event across its windows.
export const LANGUAGE_EVENT = 'language-changed';

const rightToLeft: ReadonlySet<string> = new Set(['ar']);

type Env = {
  navigator?: { platform?: string; userAgent?: string; languages?: readonly string[]; language?: string };
  localStorage?: Storage;
  document?: Document;
  window?: Window;
};
const env = globalThis as Env;

function platformText(): string {
  const nav = env.navigator;
  return nav?.platform || nav?.userAgent || '';
}

export const isMac: boolean = /mac/i.test(platformText());

export function matchLanguage(tag?: string | null): LanguageCode | undefined {
  if (!tag) return undefined;
  const lower = tag.toLowerCase();
  if (lower.startsWith('zh')) {
    return ['hant', 'tw', 'hk', 'mo'].some((mark) => lower.includes(mark)) ? 'zh-TW' : 'zh-CN';
  }
  if (lower.startsWith('pt')) return 'pt-BR';
  const base = lower.split('-')[0];
  return languages.find((l) => l.code.toLowerCase() === base)?.code;
}

function systemLanguage(): LanguageCode {
  const nav = env.navigator;
  if (!nav) return 'en';
  const list = nav.languages && nav.languages.length > 0 ? nav.languages : [nav.language];
  for (const tag of list) {
    const code = matchLanguage(tag);
    if (code) return code;
  }
  return 'en';
}

function storedChoice(): LanguageCode | undefined {
  try {
    return matchLanguage(env.localStorage?.getItem(STORAGE_KEY));
  } catch {
    return undefined;
  }
}

const tables = new Map<string, TextTable>([['en', en]]);
const listeners = new Set<() => void>();
let readHook: () => void = () => {};
// Fetches a language's table when it is first needed: a page holds only
// the tables of the languages it has shown, not all twenty.
export type TextLoader = (code: LanguageCode) => Promise<TextTable | undefined>;
let loadTable: TextLoader | undefined;

const stored = storedChoice();
let current: LanguageCode = stored ?? systemLanguage();
let chosen = stored !== undefined;
// The last language asked for, which a table still loading may keep from
// being current yet; `turn` tells a late load that a later one replaced it.
let wanted: { code: LanguageCode; chosen: boolean; done: Promise<void> } = {
  code: current,
  chosen,
  done: Promise.resolve()
};
let turn = 0;

function applyDocument(): void {
  const root = env.document?.documentElement;
  if (!root) return;
  root.setAttribute('lang', current);
  root.setAttribute('dir', rightToLeft.has(current) ? 'rtl' : 'ltr');
}

function notify(): void {
  applyDocument();
  for (const listener of [...listeners]) listener();
}

/** Resolves once the table of `code` is in, or could not be had (its
 *  texts then fall back to English). */
function tableFor(code: LanguageCode): Promise<void> {
  if (tables.has(code) || !loadTable) return Promise.resolve();
  return loadTable(code).then(
    (table) => {
      if (table && !tables.has(code)) tables.set(code, table);
    },
    () => {}
  );
}

/** A chosen code, or the system language when there is none. The switch
 *  waits for the language's table, so a page never shows a mix. */
function adopt(code: LanguageCode | undefined): Promise<void> {
  const next = code ?? systemLanguage();
  const mine = ++turn;
  const apply = () => {
    if (mine !== turn) return;
    chosen = code !== undefined;
    current = next;
    notify();
  };
  let done: Promise<void>;
  if (tables.has(next) || !loadTable) {
    apply();
    done = Promise.resolve();
  } else {
    done = tableFor(next).then(apply);
  }
  wanted = { code: next, chosen: code !== undefined, done };
  return done;
}

// A choice made in another window; it arrives by the storage event and by
// the native relay, so the second of the two changes nothing.
function receive(value: string | null | undefined): void {
  const code = matchLanguage(value);
  if ((code ?? systemLanguage()) === wanted.code && (code !== undefined) === wanted.chosen) return;
  void adopt(code);
}

export function currentLanguage(): LanguageCode {
  readHook();
  return current;
}

export function languageIsChosen(): boolean {
  readHook();
  return chosen;
}

/** A code of the list, or nothing to follow the system language; resolves
 *  once the page shows it. */
export function setLanguage(code?: LanguageCode | null): Promise<void> {
  try {
    if (code) env.localStorage?.setItem(STORAGE_KEY, code);
    else env.localStorage?.removeItem(STORAGE_KEY);
  } catch {
    // Without storage the choice still holds for this page.
  }
  const done = adopt(code || undefined);
  emit(LANGUAGE_EVENT, { lang: code ?? null }).catch(() => {});
  return done;
}

function fill(template: string, args?: TextArgs): string {
  if (!args) return template;
  return template.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(args, name) ? String(args[name]) : whole
  );
}

export function text(key: string, args?: TextArgs): string {
  readHook();
  const own = tables.get(current);
  if (isMac) {
    const mac = own?.[`${key}.mac`] || en[`${key}.mac`];
    if (mac) return fill(mac, args);
  }
  return fill(own?.[key] ?? en[key] ?? key, args);
}

// Made once a language: a formatter costs far more to make than to use, and
// a page's summary counts are formatted again with every session list.
const pluralRules = new Map<string, Intl.PluralRules>();
const numberFormats = new Map<string, Intl.NumberFormat>();

function pluralCategory(count: number): string {
  try {
    let rules = pluralRules.get(current);
    if (!rules) pluralRules.set(current, (rules = new Intl.PluralRules(current)));
    return rules.select(count);
  } catch {
    return count === 1 ? 'one' : 'other';
  }
}

function formatNumber(value: number): string {
  try {
    let format = numberFormats.get(current);
    if (!format) numberFormats.set(current, (format = new Intl.NumberFormat(current)));
    return format.format(value);
  } catch {
    return String(value);
  }
}

export function pluralText(key: string, count: number, args?: TextArgs): string {
  readHook();
  const own = tables.get(current) ?? {};
  const template =
    own[`${key}.${pluralCategory(count)}`] ??
    own[`${key}.other`] ??
    (count === 1 ? en[`${key}.one`] : en[`${key}.other`]) ??
    key;
  return fill(template, { n: formatNumber(count), ...args });
}

export function formatDate(date: Date, utc = false): string {
  try {
    return new Intl.DateTimeFormat(current, {
      month: 'short',
      day: 'numeric',
      ...(utc ? { timeZone: 'UTC' } : {})
    }).format(date);
  } catch {
    return date.toDateString();
  }
}

/** An object whose every property reads `text(key)` when it is read. */
export function liveTexts<K extends string>(names: Readonly<Record<K, string>>): Readonly<Record<K, string>> {
  const out = {} as Record<K, string>;
  for (const name of Object.keys(names) as K[]) {
    Object.defineProperty(out, name, { enumerable: true, get: () => text(names[name]) });
  }
  return out;
}

/** Merges tables in by code; a code already there is replaced whole. */
export function registerTexts(more: Readonly<Record<string, TextTable>>): void {
  for (const [code, table] of Object.entries(more)) tables.set(code, table);
  notify();
}

/** Tables come from `loader` from now on; resolves once the current
 *  language (or the one a switch waits for) can be shown. */
export function setTextLoader(loader: TextLoader): Promise<void> {
  loadTable = loader;
  const code = current;
  return tableFor(code).then(() => {
    if (code === current) notify();
    return wanted.done;
  });
}

export function onTextsChanged(callback: () => void): () => void {
  // A wrapper, so the same callback added twice is called twice and
  // removed once per remover.
  const entry = () => callback();
  listeners.add(entry);
  return () => {
    listeners.delete(entry);
  };
}

export function setReadTracker(callback: () => void): void {
  readHook = callback;
}

applyDocument();
if (env.window) {
  env.window.addEventListener('storage', (event: StorageEvent) => {
    if (event.key !== STORAGE_KEY) return;
    receive(event.newValue);
  });
  listen<{ lang?: string | null }>(LANGUAGE_EVENT, (payload) => receive(payload?.lang));
}
