import { describe, expect, it } from 'vitest';
import {
  activeList,
  ageText,
  applyList,
  buildSession,
  SessionList,
  compactStatusText,
  cueKey,
  followedIndex,
  labelMatches,
  nameWithSurface,
  rowLine,
  summaryOf,
  type SessionView
} from './session-view';
import { isSearchPattern, lastPathPart, shortCommand, shortenPattern } from './text-helpers';

const NOW = 1_800_000_000;

function row(fields: Record<string, unknown>) {
  return { id: 's1', agent: 'claude', project: 'p', title: '', prompt: '', state: 'running', detail: '', model: null, updatedAt: NOW - 5, updatedAtMs: (NOW - 5) * 1000, ...fields };
}

function status(fields: Record<string, unknown>): string {
  const sessions = applyList([row(fields)], NOW, new Set());
  return compactStatusText({ sessions, current: sessions[0], summary: null, unseenUpdate: '' });
}

describe('session states', () => {
  it.each([
    ['quiet is shown as running', { state: 'quiet', detail: '300' }, 'running'],
    ['an unknown word is idle', { state: 'sleeping' }, 'idle'],
    ['a missing state is idle', { state: undefined }, 'idle'],
    ['thinking 600 s old still thinks', { state: 'thinking', updatedAt: NOW - 600 }, 'thinking'],
    ['thinking 601 s old has gone idle', { state: 'thinking', updatedAt: NOW - 601 }, 'idle'],
    ['thinking without a time keeps thinking', { state: 'thinking', updatedAt: 0 }, 'thinking'],
    ['restartToLink is known', { state: 'restartToLink' }, 'restartToLink']
  ])('%s', (_name, fields, state) => {
    expect(buildSession(row(fields), NOW).state).toBe(state);
  });

  it('a quiet row hides its detail and reads it as seconds for the quiet cue', () => {
    const s = buildSession(row({ state: 'quiet', detail: '300', cue: { kind: 'approval', text: 'x', options: ['a'], canAnswer: false } }), NOW);
    expect([s.detail, s.quietFor, s.cue]).toEqual(['', 300, { kind: 'approval', text: '', options: [] }]);
    expect(rowLine(s)).toBe('No word from Claude for 5 min, it may be waiting in its own window');
    expect(buildSession(row({ state: 'quiet', detail: 'soon' }), NOW).quietFor).toBe(0);
    expect(buildSession(row({ state: 'quiet', detail: '-5' }), NOW).quietFor).toBe(0);
  });

  it('a 601 s thinking row leaves the active list', () => {
    const sessions = applyList([row({ state: 'thinking', updatedAt: NOW - 601 })], NOW, new Set());
    expect(activeList(sessions)).toEqual([]);
  });

  it('names, short names, logos and model logos come from the tables', () => {
    const s = buildSession(row({ agent: 'mistral', model: 'GPT-5 Codex' }), NOW);
    expect([s.name, s.short, s.logo, s.modelLogo]).toEqual(['Mistral Vibe', 'Vibe', 'mistral-vibe', 'openai']);
    const unknown = buildSession(row({ agent: 'zed', model: 'o3-mini' }), NOW);
    expect([unknown.name, unknown.short, unknown.logo, unknown.modelLogo]).toEqual(['zed', 'zed', null, 'openai']);
    expect(buildSession(row({ agent: '' }), NOW).name).toBe('Agent');
    expect(buildSession(row({ model: 'solo' }), NOW).modelLogo).toBeNull();
    expect(buildSession(row({ model: 'claude-opus' }), NOW).modelLogo).toBe('anthropic-claude');
  });

  it('counts floor positive numbers and drop the rest; an answered prompt is replaced', () => {
    const s = buildSession(row({ helpers: 2.7, tasksDone: -1, tasksTotal: 'x', files: Infinity, prompt: '  <send_user_message_question_reply>yes' }), NOW);
    expect([s.helpers, s.tasksDone, s.tasksTotal, s.files]).toEqual([2, 0, 0, 0]);
    expect(s.prompt).toBe('You answered its question');
  });
});

describe('age text', () => {
  it.each([
    [0, ''],
    [-4, ''],
    [NOW - 59, '<1m'],
    [NOW - 60, '1m'],
    [NOW - 3599, '59m'],
    [NOW - 3600, '1h'],
    [NOW - 86399, '23h'],
    [NOW - 86400 * 3, '3d']
  ])('updatedAt %d gives "%s"', (at, expected) => {
    expect(ageText(at, NOW)).toBe(expected);
  });
});

describe('summary and ranking', () => {
  const list = (states: string[]) => applyList(states.map((state, i) => row({ id: `s${i}`, state })), NOW, new Set());

  it.each([
    [['running', 'running', 'waiting'], '1 needs you · 2 working', 'needs'],
    [['running', 'running'], '2 agents working', 'plain'],
    [['running'], null, null],
    [['error', 'limit', 'running'], '2 errors · 1 working', 'error'],
    [['waiting', 'question'], '2 need you', 'needs'],
    [['done', 'stopped'], null, null],
    [['done', 'running'], '1 working', 'plain']
  ])('%j gives %s', (states, text, tone) => {
    const s = summaryOf(activeList(list(states)));
    expect(s ? [s.text, s.tone] : null).toEqual(text === null ? null : [text, tone]);
  });

  it('the compact view follows the record that needs the user, the newest in a tie', () => {
    const sessions = applyList(
      [row({ id: 'a', state: 'running' }), row({ id: 'b', state: 'waiting', updatedAt: NOW - 50 }), row({ id: 'c', state: 'question', updatedAt: NOW - 10 }), row({ id: 'd', state: 'idle' })],
      NOW,
      new Set()
    );
    const active = activeList(sessions);
    expect(active.map((e) => e.session.id)).toEqual(['b', 'c', 'a']);
    expect(followedIndex(active)).toBe(2);
    expect(followedIndex([])).toBe(-1);
  });
});

describe('cues', () => {
  const cue = { kind: 'question', agent: 'claude', text: '  Which one?  ', options: ['a ', ' ', 7, 'b', 'c', 'd', 'e', 'f', 'g'], canAnswer: false, jumpTarget: '' };

  it('keeps trimmed text and at most six non-blank options', () => {
    const s = buildSession(row({ cue }), NOW);
    expect(s.cue).toEqual({ kind: 'question', text: 'Which one?', options: ['a', 'b', 'c', 'd', 'e', 'f'] });
    expect(buildSession(row({ cue: { ...cue, canAnswer: true } }), NOW).cue).toBeNull();
    expect(buildSession(row({ cue: { ...cue, kind: 'nudge' } }), NOW).cue).toBeNull();
  });

  it('an answered question cue is gone from later lists and its state is done; a new text shows again', () => {
    const first = buildSession(row({ state: 'question', cue }), NOW);
    const answered = new Set([cueKey(first)]);
    const [again] = applyList([row({ state: 'question', cue })], NOW, answered);
    expect([again.cue, again.state]).toEqual([null, 'done']);
    const [fresh] = applyList([row({ state: 'question', cue: { ...cue, text: 'Another?' } })], NOW, answered);
    expect([fresh.cue?.text, fresh.state]).toEqual(['Another?', 'question']);
  });
});

describe('compact status text', () => {
  it.each([
    ['idle', { state: 'idle' }, 'Waiting for your prompt'],
    ['thinking with a detail', { state: 'thinking', detail: 'planning' }, 'Thinking · planning'],
    ['a glob with stars searches its shortened pattern', { state: 'reading', detail: 'src/**/*.ts' }, 'Searching *.ts'],
    ['a regex search loses its signs', { state: 'reading', detail: '^fn main(' }, 'Searching fn main'],
    ['README is read', { state: 'reading', detail: 'README' }, 'Reading README'],
    ['a Windows path reads its file name', { state: 'reading', detail: 'C:\\work\\app\\main.ts' }, 'Reading main.ts'],
    ['a bare word is a search', { state: 'reading', detail: 'TODO' }, 'Searching TODO'],
    ['writing shows the file', { state: 'writing', detail: '"src/lib/x.ts"' }, 'Editing x.ts'],
    ['running shows the short command', { state: 'running', detail: '/usr/bin/npm test --silent && echo ok' }, 'Running npm test'],
    ['running without a detail', { state: 'running' }, 'Running'],
    ['done with a detail', { state: 'done', detail: 'all green' }, 'Done · all green'],
    ['done with background work', { state: 'done', background: { count: 2 } }, 'Done · still running'],
    ['done with one scheduled item', { state: 'done', background: { count: 1, items: [{ label: 'poll', scheduled: true }] } }, 'Done · runs again later'],
    ['an error shows its detail', { state: 'error', detail: 'boom' }, 'boom'],
    ['an error without detail', { state: 'error' }, 'Error'],
    ['blocked shows its line with tasks and helpers', { state: 'blocked', detail: 'tests', tasksDone: 1, tasksTotal: 3, helpers: 2 }, 'Blocked · tests · 1/3 tasks · 2 helpers'],
    ['restartToLink shows its word', { state: 'restartToLink', detail: 'x' }, 'Restart to see it live'],
    ['a cue shows its line', { state: 'waiting', cue: { kind: 'plan', text: 'p', options: [] } }, 'Claude has a plan to review']
  ])('%s', (_name, fields, expected) => {
    expect(status(fields)).toBe(expected);
  });

  it('with no sessions: the unseen update, else all quiet; a summary wins over the record', () => {
    expect(compactStatusText({ sessions: [], current: undefined, summary: null, unseenUpdate: '2.1.0' })).toBe('Update 2.1.0 ready');
    expect(compactStatusText({ sessions: [], current: undefined, summary: null, unseenUpdate: '' })).toBe('All quiet');
    const sessions = applyList([row({})], NOW, new Set());
    expect(compactStatusText({ sessions, current: sessions[0], summary: { text: '2 agents working', tone: 'plain' }, unseenUpdate: '' })).toBe('2 agents working');
  });

  it('done rows show files and commands, and the long background text', () => {
    const [s] = applyList([row({ state: 'done', files: 3, commands: 1 })], NOW, new Set());
    expect(rowLine(s)).toBe('Done · 3 files · 1 commands');
    const [bg] = applyList([row({ state: 'done', background: { count: 0, items: [{ label: '  dev\n server ', startedAt: NOW - 120 }] } })], NOW, new Set());
    expect(rowLine(bg)).toBe('Main task done · dev server · 2m');
    const [some] = applyList([row({ state: 'done', background: { count: 0, uncounted: true } })], NOW, new Set());
    expect(rowLine(some)).toBe('Main task done · Background tasks running');
  });
});

describe('text helpers', () => {
  it.each([
    ['  "C:\\a\\b\\"  ', 'b'],
    ['src/lib/', 'lib'],
    ['/', ''],
    ['plain', 'plain']
  ])('last path part of %j is %j', (input, expected) => {
    expect(lastPathPart(input)).toBe(expected);
  });

  it.each([
    ['*.ts', true],
    ['foo bar', true],
    ['src/main.rs', false],
    ['main.rs', false],
    ['Makefile', false],
    ['LICENSE', false],
    ['license', true],
    ['', false],
    ['fn(x) src/a', false]
  ])('%j is a search pattern: %s', (input, expected) => {
    expect(isSearchPattern(input)).toBe(expected);
  });

  it.each([
    ['foo|bar', 'foo'],
    ['\\bword\\b', 'word'],
    ['a.*b', 'a b'],
    ['x*y?', 'x*y?'],
    ['(x*)', 'x'],
    ['abcdefghijklmnopqrstuvwxyz', 'abcdefghijklmnopqrstuvw…']
  ])('shortened pattern of %j is %j', (input, expected) => {
    expect(shortenPattern(input)).toBe(expected);
  });

  it.each([
    ['git status', 'git status'],
    ['"/opt/my tools/run" build', 'run build'],
    ['ls -la', 'ls'],
    ['cat ./a/b', 'cat'],
    ['cd x; make', 'cd x'],
    ['', '']
  ])('short command of %j is %j', (input, expected) => {
    expect(shortCommand(input)).toBe(expected);
  });
});

describe('names and matching', () => {
  const named = (name: string, surface: string): SessionView => ({ ...buildSession(row({}), NOW), name, surface });

  it.each([
    ['Cursor', 'ide', 'Cursor IDE'],
    ['Claude Code CLI', 'cli', 'Claude Code CLI'],
    ['Codex', 'app', 'Codex']
  ])('%s on %s shows %s', (name, surface, expected) => {
    expect(nameWithSurface(named(name, surface))).toBe(expected);
  });

  it('a card label matches by name, short name or containment of a 3-letter short name', () => {
    const s = buildSession(row({ agent: 'claude' }), NOW);
    expect(['Claude Code', 'claude-code', 'Claude', 'Claude Code (VS Code)'].map((l) => labelMatches(l, s))).toEqual([true, true, true, true]);
    expect(['', 'Codex', '  '].map((l) => labelMatches(l, s))).toEqual([false, false, false]);
  });
});

describe('the list applyList builds', () => {
  // The page keeps it out of its deep state; the views still use it as an array.
  it('is a session list that answers the array methods the views use', () => {
    const list = applyList([row({ id: 'a' }), row({ id: 'b', state: 'idle' }), row({ id: 'c', state: 'waiting' })], NOW, new Set());
    expect(list).toBeInstanceOf(SessionList);
    expect(Array.isArray(list)).toBe(true);
    expect(list.filter((s) => s.state !== 'idle').map((s) => s.id)).toEqual(['a', 'c']);
    expect(list.map((s, i) => ({ s, i })).sort((x, y) => y.i - x.i).map((e) => e.s.id)).toEqual(['c', 'b', 'a']);
    expect([...list].map((s) => s.id)).toEqual(['a', 'b', 'c']);
    expect(list.find((s) => s.state === 'waiting')?.id).toBe('c');
    expect(applyList('not a list', NOW, new Set())).toHaveLength(0);
  });
});
