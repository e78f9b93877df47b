import { describe, expect, it } from 'vitest';
import {
  mergeUsage,
  queueAfterShowing,
  queueWarning,
  readUsageEntry,
  readWarning,
  resetText,
  usageChips,
  usageColour,
  warningText,
  WarningBoard,
  type UsageWarning
} from './usage';

const RESET = 1_800_003_600;
const NOW_MS = 1_800_000_000_000;

describe('the usage list', () => {
  it.each<[string, unknown, unknown]>([
    ['rounds and clamps pct', { agent: 'codex', windows: [{ kind: '5h', pct: 42.6, resetsAt: RESET }, { kind: 'week', pct: 130, resetsAt: RESET }] },
      { agent: 'codex', windows: [{ kind: '5h', pct: 43, resetsAt: RESET }, { kind: 'week', pct: 100, resetsAt: RESET }] }],
    ['drops other kinds and missing figures', { agent: 'codex', windows: [{ kind: 'day', pct: 5, resetsAt: RESET }, { kind: '5h', pct: null, resetsAt: RESET }, { kind: 'week', pct: 7 }] },
      { agent: 'codex', windows: null }],
    ['reads unknown', { agent: 'claude-code', unknown: true }, { agent: 'claude-code', windows: null }],
    ['needs an agent', { windows: [] }, null]
  ])('%s', (_name, value, entry) => {
    expect(readUsageEntry(value)).toEqual(entry);
  });

  it('replaces an agent and keeps the list sorted by id', () => {
    let list = mergeUsage([], { agent: 'codex', windows: [{ kind: '5h', pct: 10, resetsAt: RESET }] });
    list = mergeUsage(list, { agent: 'claude-code', unknown: true });
    list = mergeUsage(list, { agent: 'codex', windows: [{ kind: '5h', pct: 20, resetsAt: RESET }] });
    list = mergeUsage(list, { nonsense: 1 });
    expect(list.map((e) => [e.agent, e.windows?.[0].pct ?? 'unknown'])).toEqual([['claude-code', 'unknown'], ['codex', 20]]);
  });

  it('chips the three fullest agents by their fullest window and counts the rest', () => {
    const w = (pct: number, kind = '5h') => ({ kind, pct, resetsAt: RESET });
    let list = mergeUsage([], { agent: 'a', windows: [w(10), w(80, 'week')] });
    for (const [agent, pct] of [['b', 95], ['c', 30], ['d', 60]] as const) list = mergeUsage(list, { agent, windows: [w(pct)] });
    list = mergeUsage(list, { agent: 'e', unknown: true });
    const { chips, more } = usageChips(list);
    expect(chips.map((c) => [c.agent, c.window.kind, c.window.pct, c.colour])).toEqual([
      ['b', '5h', 95, '#FF6B5B'],
      ['a', 'week', 80, '#FF9F0A'],
      ['d', '5h', 60, '#30D158']
    ]);
    expect(more).toBe(1);
    expect(usageChips(mergeUsage([], { agent: 'codex', windows: [w(1)] })).chips[0].name).toBe('Codex');
  });

  it.each([[90, '#FF6B5B'], [89, '#FF9F0A'], [75, '#FF9F0A'], [74, '#30D158'], [0, '#30D158']])('colour at %i%%', (pct, colour) => {
    expect(usageColour(pct)).toBe(colour);
  });

  it('shows the time within a day and the weekday later; UTC HH:MM when the language cannot format', () => {
    // 2027-01-15 is a Friday.
    const friday = Date.UTC(2027, 0, 15, 13, 5) / 1000;
    expect(resetText(friday, friday * 1000 - 3600_000, 'en-GB')).toMatch(/^\d\d:\d\d$/);
    expect(resetText(friday, friday * 1000 - 3 * 86400_000, 'en-US')).toBe('Fri');
    expect(resetText(friday, friday * 1000, 'not a language tag!')).toBe('13:05');
  });
});

describe('the usage warning queue', () => {
  const warn = (agent: string, kind: string, pct: number, at = NOW_MS) => readWarning({ agent, kind, pct, at: 1, resetsAt: RESET }, at)!;

  it.each<[string, unknown]>([
    ['no agent', { kind: '5h', pct: 80 }],
    ['another kind', { agent: 'codex', kind: 'day', pct: 80 }],
    ['no pct', { agent: 'codex', kind: '5h' }],
    ['an infinite pct', { agent: 'codex', kind: '5h', pct: Infinity }]
  ])('refuses %s', (_name, value) => {
    expect(readWarning(value, NOW_MS)).toBeNull();
  });

  it('rounds pct and reads missing numbers as 0', () => {
    expect(readWarning({ agent: 'codex', kind: 'week', pct: 79.5 }, 5)).toEqual({ agent: 'codex', kind: 'week', pct: 80, at: 0, resetsAt: 0, queuedAtMs: 5 });
  });

  it('keeps one per agent and kind, fullest first', () => {
    let q: UsageWarning[] = [];
    q = queueWarning(q, warn('codex', '5h', 75));
    q = queueWarning(q, warn('codex', 'week', 80));
    q = queueWarning(q, warn('claude-code', '5h', 95));
    q = queueWarning(q, warn('codex', '5h', 90));
    expect(q.map((w) => `${w.agent}/${w.kind}/${w.pct}`)).toEqual(['claude-code/5h/95', 'codex/5h/90', 'codex/week/80']);
  });

  it('keeps the queue after a showing on time and drops the backlog after a sleep', () => {
    const shownAt = NOW_MS;
    const q = [warn('a', '5h', 90, shownAt + 100), warn('b', '5h', 80, shownAt + 3000)];
    expect(queueAfterShowing(q, shownAt, shownAt + 4000)).toEqual(q);
    expect(queueAfterShowing(q, shownAt, shownAt + 7999)).toEqual(q);
    const woke = shownAt + 3_600_000;
    const fresh = warn('c', '5h', 75, woke - 10);
    expect(queueAfterShowing([...q, fresh], shownAt, woke)).toEqual([fresh]);
  });

  it('reads the shown warning with its reset time', () => {
    expect(warningText(warn('codex', '5h', 80), RESET * 1000 - 600_000, 'en-GB')).toMatch(/^80% limit used · \d\d:\d\d$/);
    expect(warningText(warn('codex', 'week', 95), RESET * 1000 - 3 * 86400_000, 'en-US')).toMatch(/^95% weekly used · [A-Z][a-z]{2}$/);
  });
});

describe('the warning board', () => {
  function board(warnOn = true) {
    let clock = 0;
    const timers: { at: number; fn: () => void }[] = [];
    const seen: string[] = [];
    let cues = 0;
    const b = new WarningBoard({
      now: () => clock,
      later: (ms, fn) => timers.push({ at: clock + ms, fn }),
      warnOn: () => warnOn,
      showing: (w) => seen.push(w ? `${clock} show ${w.pct}` : `${clock} hide`),
      cue: () => (cues += 1)
    });
    const advance = (to: number) => {
      clock = to;
      for (let t = timers.findIndex((x) => x.at <= clock); t >= 0; t = timers.findIndex((x) => x.at <= clock)) {
        const [due] = timers.splice(t, 1);
        due.fn();
      }
    };
    return { b, seen, advance, cues: () => cues };
  }
  const payload = (pct: number, agent = 'codex') => ({ agent, kind: '5h', pct, at: 1, resetsAt: RESET });

  it('holds an 80 % warning until 4000 ms after the shown 95 % one appeared', () => {
    const { b, seen, advance, cues } = board();
    b.receive(payload(95));
    advance(1000);
    b.receive(payload(80, 'claude-code'));
    advance(3999);
    expect(seen).toEqual(['0 show 95']);
    advance(4000);
    expect(seen).toEqual(['0 show 95', '4000 hide', '4000 show 80']);
    advance(8000);
    expect(seen.at(-1)).toBe('8000 hide');
    expect(cues()).toBe(2);
  });

  it('empties the queue with usageWarn off', () => {
    const { b, seen, cues } = board(false);
    b.receive(payload(95));
    expect(b.queue).toEqual([]);
    expect(seen).toEqual([]);
    expect(cues()).toBe(0);
  });

  it('shows one warning on waking, not the backlog of the sleep', () => {
    const { b, seen, advance, cues } = board();
    b.receive(payload(95));
    advance(500);
    b.receive(payload(90, 'a'));
    b.receive(payload(85, 'b'));
    advance(3_600_000);
    b.receive(payload(80, 'c'));
    expect(seen).toEqual(['0 show 95', '3600000 hide', '3600000 show 80']);
    expect(cues()).toBe(2);
  });
});
