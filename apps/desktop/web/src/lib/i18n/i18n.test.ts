import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeStorage } from '../../../tests/unit/fake-storage';

type I18n = typeof import('./i18n');
type Shell = typeof import('../shell/shell');
type Fake = typeof import('../shell/fake');

class FakeRoot {
  attributes = new Map<string, string>();
  setAttribute(name: string, value: string) {
    this.attributes.set(name, value);
  }
}

interface Page {
  i18n: I18n;
  shell: Shell;
  fake: Fake;
  root: FakeRoot;
  storage: FakeStorage;
  window: EventTarget;
}

interface PageOptions {
  languages?: string[];
  language?: string;
  platform?: string;
  stored?: string;
  storage?: FakeStorage | null;
  noNavigator?: boolean;
}

// A fresh page: the module state is made anew at import, as in a window.
async function openPage(options: PageOptions = {}): Promise<Page> {
  vi.resetModules();
  const storage = options.storage === undefined ? new FakeStorage() : options.storage;
  if (storage && options.stored !== undefined) storage.items.set('tamboa.lang', options.stored);
  const root = new FakeRoot();
  const window = new EventTarget();
  vi.stubGlobal(
    'navigator',
    options.noNavigator
      ? undefined
      : {
          platform: options.platform ?? 'Linux x86_64',
          userAgent: '',
          languages: options.languages ?? ['en-US'],
          language: options.language ?? options.languages?.[0] ?? 'en-US'
        }
  );
  vi.stubGlobal('localStorage', storage ?? undefined);
  vi.stubGlobal('document', { documentElement: root });
  vi.stubGlobal('window', window);
  const shell = await import('../shell/shell');
  const fake = await import('../shell/fake');
  const i18n = await import('./i18n');
  return { i18n, shell, fake, root, storage: storage as FakeStorage, window };
}

function storageEvent(key: string | null, newValue: string | null): Event {
  return Object.assign(new Event('storage'), { key, newValue });
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('choosing the language', () => {
  it.each([
    ['pt-PT', 'pt-BR', true],
    ['zh-Hant-HK', 'zh-TW', true],
    ['zh-MO', 'zh-TW', true],
    ['zh-SG', 'zh-CN', true],
    ['EN-gb', 'en', true],
    ['sr', 'fr', false],
    ['en_US', 'fr', false]
  ])('a stored %s gives %s', async (stored, expected, isChosen) => {
    const { i18n } = await openPage({ stored, languages: ['fr-FR'] });
    expect(i18n.currentLanguage()).toBe(expected);
    expect(i18n.languageIsChosen()).toBe(isChosen);
  });

  it.each([
    [['xx', 'de-AT', 'fr'], 'de'],
    [['xx', 'sr', 'tlh'], 'en'],
    [[], 'ja']
  ])('the webview list %j gives %s', async (list, expected) => {
    const { i18n } = await openPage({ languages: list, language: 'ja-JP' });
    expect(i18n.currentLanguage()).toBe(expected);
    expect(i18n.languageIsChosen()).toBe(false);
  });

  it('no webview language information gives English', async () => {
    const { i18n } = await openPage({ noNavigator: true });
    expect(i18n.currentLanguage()).toBe('en');
    expect(i18n.isMac).toBe(false);
  });

  it('storage that throws counts as no choice, and setLanguage still switches', async () => {
    const storage = new FakeStorage();
    storage.broken = true;
    const { i18n, root } = await openPage({ storage, languages: ['de-DE'] });
    expect(i18n.currentLanguage()).toBe('de');
    i18n.setLanguage('ar');
    expect(i18n.currentLanguage()).toBe('ar');
    expect(root.attributes.get('dir')).toBe('rtl');
  });

  it('setLanguage stores the choice, sets lang and dir, notifies once and tells the native side', async () => {
    const { i18n, fake, root, storage } = await openPage({ languages: ['fr'] });
    const native = fake.installFakeShell({ 'shell:event.emit': () => null });
    expect(root.attributes.get('lang')).toBe('fr');
    expect(root.attributes.get('dir')).toBe('ltr');
    const changed = vi.fn();
    i18n.onTextsChanged(changed);

    i18n.setLanguage('ar');
    expect(storage.items.get('tamboa.lang')).toBe('ar');
    expect([i18n.currentLanguage(), i18n.languageIsChosen()]).toEqual(['ar', true]);
    expect(root.attributes.get('lang')).toBe('ar');
    expect(root.attributes.get('dir')).toBe('rtl');

    i18n.setLanguage(null);
    expect(storage.items.has('tamboa.lang')).toBe(false);
    expect([i18n.currentLanguage(), i18n.languageIsChosen()]).toEqual(['fr', false]);
    expect(root.attributes.get('dir')).toBe('ltr');
    expect(changed).toHaveBeenCalledTimes(2);
    expect(native.calls).toEqual([
      { cmd: 'shell:event.emit', args: { event: 'language-changed', payload: { lang: 'ar' } } },
      { cmd: 'shell:event.emit', args: { event: 'language-changed', payload: { lang: null } } }
    ]);
  });

  it('a choice from another window arrives by storage event or native relay, and notifies once', async () => {
    const { i18n, fake, root, window } = await openPage({ languages: ['de'] });
    const native = fake.installFakeShell();
    const changed = vi.fn();
    i18n.onTextsChanged(changed);

    window.dispatchEvent(storageEvent('other.key', 'ar'));
    expect(changed).not.toHaveBeenCalled();

    window.dispatchEvent(storageEvent('tamboa.lang', 'ar'));
    native.fire('language-changed', { lang: 'ar' });
    expect([i18n.currentLanguage(), i18n.languageIsChosen()]).toEqual(['ar', true]);
    expect(root.attributes.get('dir')).toBe('rtl');
    expect(changed).toHaveBeenCalledTimes(1);

    native.fire('language-changed', { lang: 'klingon' });
    expect([i18n.currentLanguage(), i18n.languageIsChosen()]).toEqual(['de', false]);
    window.dispatchEvent(storageEvent('tamboa.lang', null));
    expect(changed).toHaveBeenCalledTimes(2);
  });
});

// A loader whose tables come only when the test hands them over.
function heldLoader() {
  const asked: string[] = [];
  const waiting = new Map<string, { give: (table: Record<string, string> | undefined) => void; fail: () => void }>();
  const load = (code: string) => {
    asked.push(code);
    return new Promise<Record<string, string> | undefined>((give, fail) => waiting.set(code, { give, fail: () => fail(new Error('gone')) }));
  };
  const settle = () => new Promise((done) => setTimeout(done, 0));
  const give = async (code: string, table?: Record<string, string>) => {
    waiting.get(code)!.give(table);
    await settle();
  };
  const fail = async (code: string) => {
    waiting.get(code)!.fail();
    await settle();
  };
  return { asked, load, give, fail, settle };
}

describe('tables loaded when needed', () => {
  it('a page asks only for its own language, and is ready once that table is in', async () => {
    const { i18n, root } = await openPage({ stored: 'de' });
    const loader = heldLoader();
    const changed = vi.fn();
    i18n.onTextsChanged(changed);
    let ready = false;
    void i18n.setTextLoader(loader.load).then(() => (ready = true));
    await loader.settle();
    expect([ready, loader.asked]).toEqual([false, ['de']]);
    await loader.give('de', { 'win.close': 'Schließen' });
    expect(ready).toBe(true);
    expect(i18n.text('win.close')).toBe('Schließen');
    expect(root.attributes.get('lang')).toBe('de');
    expect(changed).toHaveBeenCalledTimes(1);

    // English needs no table.
    const { i18n: english } = await openPage();
    const none = heldLoader();
    await english.setTextLoader(none.load);
    expect(none.asked).toEqual([]);
  });

  it('a switch shows the old language until the new table is in, then the new one at once', async () => {
    const { i18n, fake, root } = await openPage({ stored: 'de' });
    const native = fake.installFakeShell({ 'shell:event.emit': () => null });
    const loader = heldLoader();
    i18n.registerTexts({ de: { 'win.close': 'Schließen' } });
    await i18n.setTextLoader(loader.load);
    const changed = vi.fn();
    i18n.onTextsChanged(changed);

    let shown = false;
    void i18n.setLanguage('ar').then(() => (shown = true));
    await loader.settle();
    expect(native.calls).toHaveLength(1);
    expect([i18n.currentLanguage(), i18n.text('win.close'), root.attributes.get('dir'), shown]).toEqual([
      'de',
      'Schließen',
      'ltr',
      false
    ]);
    expect(changed).not.toHaveBeenCalled();
    await loader.give('ar', { 'win.close': 'إغلاق' });
    expect([i18n.currentLanguage(), i18n.text('win.close'), root.attributes.get('dir'), shown]).toEqual([
      'ar',
      'إغلاق',
      'rtl',
      true
    ]);
    expect(changed).toHaveBeenCalledTimes(1);

    // A table once in is kept: switching back and forth asks for nothing more.
    await i18n.setLanguage('de');
    await i18n.setLanguage('ar');
    expect(loader.asked).toEqual(['ar']);
  });

  it('the last choice wins over a table that comes late, and a table that cannot be had shows English', async () => {
    const { i18n, fake } = await openPage();
    fake.installFakeShell({ 'shell:event.emit': () => null });
    const loader = heldLoader();
    await i18n.setTextLoader(loader.load);
    void i18n.setLanguage('ru');
    void i18n.setLanguage('ja');
    await loader.give('ja', { 'win.close': '閉じる' });
    await loader.give('ru', { 'win.close': 'Закрыть' });
    expect([i18n.currentLanguage(), i18n.text('win.close')]).toEqual(['ja', '閉じる']);
    // The late table is kept for a later switch.
    await i18n.setLanguage('ru');
    expect(i18n.text('win.close')).toBe('Закрыть');

    void i18n.setLanguage('ko');
    await loader.fail('ko');
    expect([i18n.currentLanguage(), i18n.text('win.close')]).toEqual(['ko', 'Close']);
  });

  it('a choice from another window that arrives twice while its table loads switches once', async () => {
    const { i18n, fake, window } = await openPage({ languages: ['de'] });
    const native = fake.installFakeShell();
    const loader = heldLoader();
    i18n.registerTexts({ de: {} });
    await i18n.setTextLoader(loader.load);
    const changed = vi.fn();
    i18n.onTextsChanged(changed);
    window.dispatchEvent(storageEvent('tamboa.lang', 'ar'));
    native.fire('language-changed', { lang: 'ar' });
    await loader.give('ar', { 'win.close': 'إغلاق' });
    expect([i18n.currentLanguage(), i18n.languageIsChosen(), i18n.text('win.close')]).toEqual(['ar', true, 'إغلاق']);
    expect([loader.asked, changed.mock.calls.length]).toEqual([['ar'], 1]);
  });
});

describe('texts', () => {
  it('fills named arguments and leaves the others as written', async () => {
    const { i18n } = await openPage();
    expect(i18n.text('cn.progress', { done: 2 })).toBe('2 of {total}');
    expect(i18n.text('cn.progress')).toBe('{done} of {total}');
    expect(i18n.text('cn.progress', { done: 2, total: 5 })).toBe('2 of 5');
    expect(i18n.text('cn.progress', { done: '', total: undefined })).toBe(' of undefined');
    expect(i18n.text('chip.more', { toString: 1 })).toBe('+{n} more');
    expect(i18n.text('no.such.key')).toBe('no.such.key');
  });

  it('takes the current language, then English, then the key', async () => {
    const { i18n } = await openPage({ languages: ['de'] });
    const changed = vi.fn();
    i18n.onTextsChanged(changed);
    i18n.registerTexts({ de: { 'win.close': 'Schließen' } });
    expect(changed).toHaveBeenCalledTimes(1);
    expect(i18n.text('win.close')).toBe('Schließen');
    expect(i18n.text('win.minimize')).toBe('Minimize');
    i18n.registerTexts({ de: { 'win.minimize': 'Minimieren' } });
    expect(i18n.text('win.close')).toBe('Close');
  });

  it('on a Mac the English .mac text wins over a plain translation', async () => {
    const { i18n } = await openPage({ platform: 'MacIntel', languages: ['de'] });
    expect(i18n.isMac).toBe(true);
    i18n.registerTexts({ de: { 'gen.startWin': 'Beim Windows-Start öffnen', 'win.close': 'Schließen' } });
    expect(i18n.text('gen.startWin')).toBe('Start Tam Boa when you log in');
    expect(i18n.text('win.close')).toBe('Schließen');
    i18n.registerTexts({ de: { 'gen.languageSystem.mac': '', 'gen.languageSystem': 'Wie Windows' } });
    expect(i18n.text('gen.languageSystem')).toBe('Same as Mac');
    expect(i18n.pluralText('card.days', 2)).toBe('2 days');
  });

  it('off a Mac the .mac keys are never chosen', async () => {
    const { i18n } = await openPage();
    expect(i18n.text('gen.startWin')).toBe('Start Tam Boa when Windows starts');
  });

  it('every read runs the read hook; live texts read at the moment of reading', async () => {
    const { i18n } = await openPage();
    const reads = vi.fn();
    i18n.setReadTracker(reads);
    const live = i18n.liveTexts({ close: 'win.close', title: 'card.title' });
    expect(Object.keys(live)).toEqual(['close', 'title']);
    i18n.registerTexts({ ar: { 'win.close': 'إغلاق' } });
    i18n.setLanguage('ar');
    expect(live.close).toBe('إغلاق');
    i18n.currentLanguage();
    i18n.languageIsChosen();
    i18n.pluralText('card.days', 2);
    expect(reads).toHaveBeenCalledTimes(4);
    i18n.formatDate(new Date(0));
    expect(reads).toHaveBeenCalledTimes(4);
  });

  it('a removed change listener is not called', async () => {
    const { i18n } = await openPage();
    const changed = vi.fn();
    const stop = i18n.onTextsChanged(changed);
    stop();
    i18n.registerTexts({});
    expect(changed).not.toHaveBeenCalled();
  });
});

describe('plurals, numbers and dates', () => {
  it('picks the plural form of the current language', async () => {
    const { i18n } = await openPage();
    expect(i18n.pluralText('card.days', 1)).toBe('1 day');
    expect(i18n.pluralText('card.days', 0)).toBe('0 days');
    expect(i18n.pluralText('yp.toLevel', 1, { level: 4 })).toBe('1 day to level 4');
    expect(i18n.pluralText('card.days', 5, { n: 'five' })).toBe('five days');
    expect(i18n.pluralText('no.plural', 3)).toBe('no.plural');

    i18n.registerTexts({
      ru: { 'card.days.one': '{n} день', 'card.days.few': '{n} дня', 'card.days.many': '{n} дней', 'card.days.other': '{n} дня' },
      ja: { 'card.days.other': '{n}日' },
      de: { 'card.days.one': '{n} Tag', 'card.days.other': '{n} Tage' }
    });
    i18n.setLanguage('ru');
    expect(i18n.pluralText('card.days', 3)).toBe('3 дня');
    expect(i18n.pluralText('card.days', 5)).toBe('5 дней');
    i18n.setLanguage('ja');
    expect(i18n.pluralText('card.days', 5)).toBe('5日');
    i18n.setLanguage('de');
    expect(i18n.pluralText('card.days', 1234)).toBe('1.234 Tage');
    // Back to languages used before: each keeps its own forms and digits.
    i18n.setLanguage('en');
    expect(i18n.pluralText('card.days', 1234)).toBe('1,234 days');
    expect(i18n.pluralText('card.days', 1)).toBe('1 day');
    i18n.setLanguage('ru');
    expect(i18n.pluralText('card.days', 5)).toBe('5 дней');
    expect(i18n.pluralText('card.days', 21)).toBe('21 день');
  });

  it('a language without tables falls back to the English forms', async () => {
    const { i18n } = await openPage({ stored: 'pl' });
    expect(i18n.currentLanguage()).toBe('pl');
    expect(i18n.pluralText('card.days', 2)).toBe('2 days');
    expect(i18n.pluralText('card.days', 1)).toBe('1 day');
  });

  it('formats dates as short month and day, and an invalid date as its plain text', async () => {
    const { i18n } = await openPage();
    expect(i18n.formatDate(new Date(Date.UTC(2025, 2, 5, 12)), true)).toBe('Mar 5');
    expect(i18n.formatDate(new Date(Date.UTC(2025, 2, 5, 23, 30)), true)).toBe('Mar 5');
    expect(i18n.formatDate(new Date(Number.NaN))).toBe('Invalid Date');
    i18n.setLanguage('de');
    expect(i18n.formatDate(new Date(Date.UTC(2025, 2, 5, 12)), true)).toBe('5. März');
  });
});
