import { describe, expect, it } from 'vitest';
import { readCard } from './card-view';
import {
  cueAllowed,
  defaultAlertSettings,
  newCardsStep,
  readAlertSettings,
  readFinish,
  sessionChanges,
  sessionStates,
  type AlertSettings,
  type CueContext,
  type CueName
} from './alerts';
import { applyList } from './session-view';

const NOW = 1_800_000_000;
const sessions = (...rows: Record<string, unknown>[]) =>
  applyList(rows.map((r, i) => ({ id: `s${i}`, agent: 'codex', state: 'running', updatedAt: NOW, ...r })), NOW, new Set());
const card = (id: string, fields: Record<string, unknown> = {}) =>
  readCard({ id, kind: 'permission', agentLabel: 'Codex', title: 'Bash ls?', detail: 'Bash', ...fields });

describe('the alert settings', () => {
  it('lays the stored section over the defaults and brings each value into its set', () => {
    const { alerts } = readAlertSettings({
      alerts: { soundPack: 'loud', needsSound: 'chime', volume: 140, startSound: 'yes', usageWarn: { at: [95, 75, 75, 60] } }
    });
    expect(alerts).toEqual({
      soundPack: 'soft',
      needsSound: 'soft-knock',
      needsNotify: false,
      volume: 100,
      quietOn: false,
      quietStart: '23:00',
      quietEnd: '08:00',
      muteShare: true,
      usageWarn: { on: true, at: [75, 95] },
      startSound: false
    });
    expect(readAlertSettings({ alerts: { volume: 'loud', usageWarn: { on: false } } }).alerts).toMatchObject({
      volume: 0,
      usageWarn: { on: false, at: [75, 90] }
    });
  });

  it.each([
    ['missing', undefined, { cheer: true, doneSound: true, notify: true, onlyAway: true }],
    ['one entry', [false], { cheer: false, doneSound: true, notify: true, onlyAway: true }],
    ['two entries use the done sound', [true, false], { cheer: true, doneSound: false, notify: true, onlyAway: true }],
    ['three entries leave the notice flags on', [true, true, false], { cheer: true, doneSound: true, notify: true, onlyAway: true }],
    ['four entries', [true, true, false, false], { cheer: true, doneSound: true, notify: false, onlyAway: false }],
    ['only false turns a flag off', [0, null, '', 'no'], { cheer: true, doneSound: true, notify: true, onlyAway: true }]
  ])('finish flags: %s', (_name, stored, flags) => {
    expect(readFinish(stored)).toEqual(flags);
  });
});

describe('whether a cue plays', () => {
  const quiet = (start: string, end: string): AlertSettings => {
    const s = defaultAlertSettings();
    return { ...s, alerts: { ...s.alerts, quietOn: true, quietStart: start, quietEnd: end } };
  };
  const ctx = (fields: Partial<CueContext> = {}): CueContext => ({
    mirror: false,
    muted: false,
    preview: false,
    armed: true,
    settings: defaultAlertSettings(),
    minuteOfDay: 12 * 60,
    screenShared: false,
    ...fields
  });
  const at = (h: number, m: number) => h * 60 + m;

  it.each<[string, Partial<CueContext>, boolean]>([
    ['by default at noon', {}, true],
    ['quiet 22:00-07:00 at 23:30', { settings: quiet('22:00', '07:00'), minuteOfDay: at(23, 30) }, false],
    ['quiet 22:00-07:00 at 06:59', { settings: quiet('22:00', '07:00'), minuteOfDay: at(6, 59) }, false],
    ['quiet 22:00-07:00 at 07:00', { settings: quiet('22:00', '07:00'), minuteOfDay: at(7, 0) }, true],
    ['quiet 22:00-07:00 at 22:00', { settings: quiet('22:00', '07:00'), minuteOfDay: at(22, 0) }, false],
    ['equal start and end are never quiet', { settings: quiet('22:00', '22:00'), minuteOfDay: at(22, 0) }, true],
    ['a bad start falls back to 23:00', { settings: quiet('25:00', '07:00'), minuteOfDay: at(22, 30) }, true],
    ['a bad start falls back to 23:00, inside', { settings: quiet('7pm', '07:00'), minuteOfDay: at(23, 30) }, false],
    ['muted', { muted: true }, false],
    ['in a mirror', { mirror: true }, false],
    ['in preview mode', { preview: true }, false],
    ['before sounds are armed', { armed: false }, false],
    ['while the screen is shared', { screenShared: true }, false],
    [
      'while the screen is shared without muteShare',
      { screenShared: true, settings: readAlertSettings({ alerts: { muteShare: false } }) },
      true
    ],
    ['at volume 0', { settings: readAlertSettings({ alerts: { volume: 0 } }) }, false]
  ])('needs-you %s', (_name, fields, plays) => {
    expect(cueAllowed('needs-you', ctx(fields))).toBe(plays);
  });

  it.each<[CueName, Record<string, unknown>, boolean]>([
    ['question', { alerts: { needsSound: 'off' } }, false],
    ['needs-you', { alerts: { needsSound: 'off' } }, false],
    ['done', { alerts: { needsSound: 'off' } }, true],
    ['done', { finish: [true, false] }, false],
    ['chirp', { finish: [true, false] }, false],
    ['error', { finish: [true, false] }, true]
  ])('%s with %j', (name, view, plays) => {
    expect(cueAllowed(name, ctx({ settings: readAlertSettings(view) }))).toBe(plays);
  });
});

describe('the new-card cue', () => {
  const opts = { armed: true, mirror: false, needsNotify: false, hidden: false };

  it.each<[string, string[], ReturnType<typeof card>[], string | null]>([
    ['a new permission card', [], [card('a')], 'needs-you'],
    ['a question beats needs-you, one cue per list', [], [card('a'), card('q', { kind: 'question' })], 'question'],
    ['a tool word before "·" makes a question', [], [card('a', { detail: ' AskUserQuestion · pick' })], 'question'],
    ['an empty detail falls back to the title', [], [card('a', { detail: '', title: 'Question' })], 'question'],
    ['a card seen before plays nothing', ['a'], [card('a')], null],
    ['a list that only drops a card plays nothing', ['a', 'b'], [card('a')], null],
    ['an old question and a new permission', ['q'], [card('q', { kind: 'question' }), card('b')], 'needs-you']
  ])('%s', (_name, seen, cards, cue) => {
    expect(newCardsStep(new Set(seen), cards, opts).cue).toBe(cue);
  });

  it('notifies only when asked and hidden, and keeps the ids of this list', () => {
    const step = newCardsStep(new Set(['x']), [card('a')], { ...opts, needsNotify: true, hidden: true });
    expect(step).toEqual({ ids: new Set(['a']), cue: 'needs-you', notify: true });
    expect(newCardsStep(new Set(), [card('a')], { ...opts, needsNotify: true }).notify).toBe(false);
    expect(newCardsStep(new Set(), [card('a')], { ...opts, needsNotify: false, hidden: true }).notify).toBe(false);
  });

  it('plays nothing before sounds are armed or in a mirror', () => {
    expect(newCardsStep(new Set(), [card('a')], { ...opts, armed: false }).cue).toBeNull();
    expect(newCardsStep(new Set(), [card('a')], { ...opts, mirror: true }).cue).toBeNull();
  });
});

describe('the session-change cues', () => {
  const settings = (view: Record<string, unknown> = {}) => readAlertSettings(view);
  const run = (before: Record<string, unknown>[] | null, after: Record<string, unknown>[], fields: Partial<Parameters<typeof sessionChanges>[2]> = {}) =>
    sessionChanges(before ? sessionStates(sessions(...before)) : new Map(), sessions(...after), {
      mirror: false,
      settings: settings(),
      hiddenForMs: 0,
      ...fields
    });

  it.each<[string, Record<string, unknown>[] | null, Record<string, unknown>[], string[]]>([
    ['running to done', [{ state: 'running' }], [{ state: 'done' }], ['done']],
    ['running to limit', [{ state: 'running' }], [{ state: 'limit' }], ['usage-limit']],
    ['running to error', [{ state: 'running' }], [{ state: 'error' }], ['error']],
    ['running to waiting, question and blocked', [{}, {}, {}], [{ state: 'waiting' }, { state: 'question' }, { state: 'blocked' }], ['needs-you', 'needs-you', 'needs-you']],
    ['done to running plays nothing', [{ state: 'done' }], [{ state: 'running' }], []],
    ['an unchanged state plays nothing', [{ state: 'done' }], [{ state: 'done' }], []],
    ['sessions present at mount play no state cue', null, [{ state: 'done' }, { state: 'waiting' }], []],
    ['finished with background work is not done yet', [{ state: 'running' }], [{ state: 'done', background: { count: 2 } }], []],
    ['background work that ends plays done', [{ state: 'done', background: { count: 2 } }], [{ state: 'done' }], ['done']]
  ])('%s', (_name, before, after, cues) => {
    expect(run(before, after).map((c) => c.cue)).toEqual(cues);
  });

  it('plays started for thinking from nothing or idle only with startSound', () => {
    const on = settings({ alerts: { startSound: true } });
    expect(run(null, [{ state: 'thinking' }], { settings: on }).map((c) => c.cue)).toEqual(['started']);
    expect(run([{ state: 'idle' }], [{ state: 'thinking' }], { settings: on }).map((c) => c.cue)).toEqual(['started']);
    expect(run([{ state: 'running' }], [{ state: 'thinking' }], { settings: on }).map((c) => c.cue)).toEqual([]);
    expect(run(null, [{ state: 'thinking' }]).map((c) => c.cue)).toEqual([]);
  });

  it.each<[string, number, Record<string, unknown>, boolean]>([
    ['hidden 30 s with "only when away"', 30_000, {}, false],
    ['hidden 61 s with "only when away"', 61_000, {}, true],
    ['hidden exactly 60 s', 60_000, {}, true],
    ['visible without "only when away"', 0, { finish: [true, true, true, false] }, true],
    ['with the finish notice off', 61_000, { finish: [true, true, false, true] }, false]
  ])('"A task finished" when %s', (_name, hiddenForMs, view, notify) => {
    const out = run([{ state: 'running' }], [{ state: 'done' }], { hiddenForMs, settings: settings(view) });
    expect(out).toEqual([{ cue: 'done', notifyFirst: notify }]);
  });

  it('sends no notice from a mirror', () => {
    expect(run([{ state: 'running' }], [{ state: 'done' }], { hiddenForMs: 61_000, mirror: true })).toEqual([{ cue: 'done', notifyFirst: false }]);
  });

  it('keys sessions by id, else by name', () => {
    const before = sessionStates(sessions({ id: '', agent: 'claude', state: 'running' }));
    expect([...before.keys()]).toEqual(['Claude Code']);
    const out = sessionChanges(before, sessions({ id: '', agent: 'claude', state: 'done' }), { mirror: false, settings: settings(), hiddenForMs: 0 });
    expect(out.map((c) => c.cue)).toEqual(['done']);
  });
});
