import { describe, expect, it } from 'vitest';
import {
  bondAsk,
  deskBubble,
  dragStarts,
  localDay,
  menuItems,
  momentAt,
  mood,
  napping,
  newFinishTracker,
  nextMoment,
  NO_MOMENT,
  petNews,
  trackFinish,
  type BondInputs,
  type MomentState
} from './pet-rules';
import { applyList } from './session-view';

const NOW = 1_800_000_000;
const sessions = (...rows: Record<string, unknown>[]) =>
  applyList(rows.map((r, i) => ({ id: `s${i}`, agent: 'codex', state: 'running', updatedAt: NOW, ...r })), NOW, new Set());
const bg = { count: 1 };

describe('the mood', () => {
  it.each<[string, Parameters<typeof mood>[0]['view'], boolean, boolean, Record<string, unknown>[], string]>([
    ['an alert view hops', 'alert', false, true, [], 'hop'],
    ['a question view hops', 'question', false, true, [], 'hop'],
    ['the cheer flag cheers', 'compact', true, true, [{ state: 'running' }], 'cheer'],
    ['a session that needs the user hops', 'compact', false, true, [{ state: 'done' }, { state: 'waiting' }], 'hop'],
    ['work beats done', 'compact', false, true, [{ state: 'done' }, { state: 'running' }], 'idle'],
    ['done cheers', 'compact', false, true, [{ state: 'done' }, { state: 'error' }], 'cheer'],
    ['done is idle with the cheer setting off', 'compact', false, false, [{ state: 'done' }], 'idle'],
    ['done with background work counts as working', 'compact', false, true, [{ state: 'done', background: bg }], 'idle'],
    ['an error alone is idle', 'expanded', false, true, [{ state: 'limit' }], 'idle'],
    ['idle sessions nap', 'compact', false, true, [{ state: 'idle' }, { state: 'stopped' }], 'nap'],
    ['no sessions nap', 'compact', false, true, [], 'nap']
  ])('%s', (_name, view, cheering, cheerOn, rows, want) => {
    expect(mood({ view, cheering, cheerOn, sessions: sessions(...rows) })).toBe(want);
  });

  it('naps for the pet step with every session idle, not with one running', () => {
    expect(napping(sessions({ state: 'idle' }, { state: 'idle' }))).toBe(true);
    expect(napping(sessions({ state: 'idle' }, { state: 'running' }))).toBe(false);
    // Background work does not keep the pet step awake, and done does.
    expect(napping(sessions({ state: 'done', background: bg }))).toBe(false);
    expect(napping([])).toBe(true);
  });
});

describe('the moments', () => {
  const run = (steps: [number, string][]) =>
    steps.reduce<MomentState>((s, [at, name]) => nextMoment(s, name, at), NO_MOMENT);

  it.each<[string, [number, string][], [number, string][]]>([
    ['a wave shows 1400 ms', [[0, 'wave']], [[1399, 'wave'], [1400, 'none']]],
    ['a dance shows 2200 ms', [[0, 'dance']], [[2199, 'dance'], [2200, 'none']]],
    ['a sparkle shows 2200 ms', [[0, 'sparkle']], [[2199, 'sparkle'], [2200, 'none']]],
    ['wave then nap 500 ms later naps at once and stays', [[0, 'wave'], [500, 'nap']], [[500, 'nap'], [1400, 'nap'], [60_000, 'nap']]],
    ['"none" lets a wave finish', [[0, 'wave'], [1000, 'none']], [[1000, 'wave'], [1400, 'none']]],
    ['"none" ends a nap', [[0, 'nap'], [1000, 'none']], [[1000, 'none']]],
    ['the same lasting moment changes nothing', [[0, 'glow'], [5000, 'glow']], [[9000, 'glow']]],
    ['a second wave starts afresh', [[0, 'wave'], [1000, 'wave']], [[2399, 'wave'], [2400, 'none']]],
    ['an unknown name is ignored', [[0, 'glow'], [10, 'jump']], [[20, 'glow']]]
  ])('%s', (_name, steps, checks) => {
    const s = run(steps);
    for (const [at, want] of checks) expect(momentAt(s, at), `at ${at}`).toBe(want);
  });
});

describe('the pet news', () => {
  const account = (level: number, enabled: string[], owned: Record<string, number> = {}) => ({
    bond: { level },
    unlocks: Object.fromEntries(enabled.map((id) => [id, { enabled: true }])),
    wardrobe: { owned }
  });

  it.each<[string, ReturnType<typeof account>, { level: number; stamp: number }, string[], string[], { level: number; stamp: number }]>([
    ['a level up brings the unlocks between, enabled only', account(4, ['hello-wave', 'happy-chirp', 'stretch']), { level: 2, stamp: 0 }, ['happy-chirp', 'stretch'], [], { level: 4, stamp: 0 }],
    ['a wardrobe rung is no unlock news', account(8, ['knit-beanie', 'victory-dance']), { level: 6, stamp: 0 }, ['victory-dance'], [], { level: 8, stamp: 0 }],
    ['items owned since the stamp', account(3, [], { 'party-hat': 50, 'bow-tie': 10, 'not-an-item': 90 }), { level: 3, stamp: 20 }, [], ['party-hat'], { level: 3, stamp: 90 }],
    ['the level clamps to 10', account(14, ['golden-name']), { level: 9, stamp: 0 }, ['golden-name'], [], { level: 10, stamp: 0 }],
    ['nothing new', account(3, ['happy-chirp'], { 'bow-tie': 10 }), { level: 3, stamp: 10 }, [], [], { level: 3, stamp: 10 }]
  ])('%s', (_name, acc, baseline, unlocks, items, adopt) => {
    expect(petNews(acc, baseline)).toEqual({ unlocks, items, adopt });
  });

  it('reads an unknown level as 1', () => {
    expect(petNews({ bond: {} }, { level: 1, stamp: 0 }).adopt.level).toBe(1);
  });
});

describe('the bond ask', () => {
  const base: BondInputs = {
    cards: 0, name: 'Mo', enabled: ['hello-wave'], pendingUnlocks: ['stretch'], pendingItems: ['party-hat'], lastNoticeAt: 1700.9,
    nowMs: 2_000_500, firstOpenToday: true, napSinceMs: 0, finish: null, slow: null, hour: 23, hoverMs: 0, muted: false
  };

  it('sends the sixteen fields with whole numbers and display names', () => {
    expect(bondAsk(base)).toEqual({
      queueEmpty: true, name: 'Mo', enabled: ['hello-wave'], pendingUnlocks: ['Stretch'], pendingItems: ['Party hat'],
      lastNoticeAt: 1700, now: 2000, firstOpenToday: true, idleSecs: 0, justFinished: false, finishOk: false,
      finishSecs: 0, answeredSecs: 0, hour: 23, hoverMs: 0, muted: false
    });
  });

  it.each<[string, Partial<BondInputs>, Record<string, unknown>]>([
    ['napping since 7.5 s', { napSinceMs: 1_993_000 }, { idleSecs: 7 }],
    ['a finish 2999 ms ago', { finish: { ok: true, secs: 612.4, atMs: 1_997_501 } }, { justFinished: true, finishOk: true, finishSecs: 612 }],
    ['a finish 3000 ms ago is old', { finish: { ok: true, secs: 612, atMs: 1_997_500 } }, { justFinished: false, finishOk: false, finishSecs: 0 }],
    ['a slow answer just now', { slow: { secs: 130, atMs: 2_000_000 } }, { answeredSecs: 130 }],
    ['a card waits', { cards: 2 }, { queueEmpty: false }]
  ])('%s', (_name, fields, want) => {
    expect(bondAsk({ ...base, ...fields })).toMatchObject(want);
  });
});

describe('the finish record', () => {
  it('records a finish with the seconds since the work started', () => {
    const t = newFinishTracker();
    expect(trackFinish(t, sessions({ state: 'running' }), 1000)).toBeNull();
    expect(trackFinish(t, sessions({ state: 'writing' }), 5000)).toBeNull();
    expect(trackFinish(t, sessions({ state: 'done' }), 91_000)).toEqual({ ok: true, secs: 90, atMs: 91_000 });
    // Its start went with it.
    expect(t.starts.size).toBe(0);
  });

  it('waits for the background work, and an error is a finish that is not ok', () => {
    const t = newFinishTracker();
    trackFinish(t, sessions({ state: 'running' }), 0);
    expect(trackFinish(t, sessions({ state: 'done', background: bg }), 10_000)).toBeNull();
    expect(trackFinish(t, sessions({ state: 'done' }), 20_000)).toEqual({ ok: true, secs: 20, atMs: 20_000 });
    trackFinish(t, sessions({ state: 'running' }), 30_000);
    expect(trackFinish(t, sessions({ state: 'error' }), 40_000)).toEqual({ ok: false, secs: 10, atMs: 40_000 });
  });

  it('has no finish for a session seen first as done, and 0 s without a start', () => {
    const t = newFinishTracker();
    expect(trackFinish(t, sessions({ state: 'done' }), 0)).toBeNull();
    trackFinish(t, sessions({ state: 'waiting' }), 1000);
    expect(trackFinish(t, sessions({ state: 'limit' }), 2000)).toEqual({ ok: false, secs: 0, atMs: 2000 });
  });
});

describe('drag arming', () => {
  const arm = { x: 100, y: 100, atMs: 0 };
  it.each<[string, number, number, number, boolean]>([
    ['5 px in 100 ms does not start', 105, 100, 100, false],
    ['the same 5 px after 300 ms does', 105, 100, 300, true],
    ['4 px at 250 ms does', 100, 104, 250, true],
    ['3 px after a second does not', 103, 100, 1000, false],
    ['10 px at once does', 106, 108, 0, true],
    ['9 px at once does not', 109, 100, 10, false]
  ])('%s', (_name, x, y, at, starts) => {
    expect(dragStarts(arm, x, y, at)).toBe(starts);
  });
});

describe('the menu and the desk bubble', () => {
  it('lists six items, the style item by the style', () => {
    expect(menuItems(false, true).map((i) => [i.action, i.label, i.check ?? null, i.danger ?? false])).toEqual([
      ['open-sessions', 'Open sessions', null, false],
      ['hide-hour', 'Hide for 1 hour', null, false],
      ['mute', 'Mute sounds', true, false],
      ['style', 'Switch to desk pet', null, false],
      ['settings', 'Settings', null, false],
      ['quit', 'Quit Tam Boa', null, true]
    ]);
    expect(menuItems(true, false)[3].label).toBe('Switch to the dorvel');
  });

  const bubble = (fields: Partial<Parameters<typeof deskBubble>[0]>) =>
    deskBubble({ warning: null, sessions: [], cards: [], current: undefined, summary: '', recentDone: undefined, hovering: false, ...fields });

  it.each<[string, Partial<Parameters<typeof deskBubble>[0]>, string | null]>([
    ['a usage warning comes first', { warning: { agent: 'codex', name: 'Codex', text: '80% limit used · 14:00' }, sessions: sessions({ state: 'waiting' }) }, 'usage Codex 80% limit used · 14:00'],
    ['more requests than one', { sessions: sessions({ state: 'waiting' }), cards: [{ agentLabel: 'Codex' }, { agentLabel: 'Codex' }] }, 'needs  2 need you · Tap to review'],
    ['one waiting session', { sessions: sessions({ state: 'waiting' }) }, 'needs Codex Needs you'],
    ['one card without a session', { cards: [{ agentLabel: 'Gemini CLI' }] }, 'needs Gemini CLI Needs you'],
    ['an error with its detail', { sessions: sessions({ state: 'error', detail: 'tests failed' }) }, 'error Codex tests failed'],
    ['an error without one', { sessions: sessions({ state: 'error' }) }, 'error Codex Stopped'],
    ['a recent done', { recentDone: sessions({ state: 'done', detail: 'merged' })[0] }, 'done Codex Done · merged'],
    ['hovering with sessions', { hovering: true, sessions: sessions({}, {}), summary: '2 agents working' }, 'agents  2 agents · 2 agents working'],
    ['nothing to say', { sessions: sessions({}) }, null]
  ])('%s', (_name, fields, want) => {
    const b = bubble(fields);
    expect(b ? `${b.kind} ${b.name} ${b.line}` : null).toBe(want);
  });
});

it('writes the local day without leading zeros', () => {
  expect(localDay(new Date(2027, 0, 5, 23, 59))).toBe('2027-1-5');
  expect(localDay(new Date(2027, 10, 25))).toBe('2027-11-25');
});
