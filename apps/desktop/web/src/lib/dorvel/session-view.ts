// How the Dorvel page reads the session rows the native side sends: one
// view record per row, the ranking of the busy ones, the summary and the
// one-line status texts.
import { bag, isBag, type Bag } from '../bag';
import { agentById } from '../catalog/agents';
import { pluralText, text } from '../i18n/i18n';
import { clip, isSearchPattern, lastPathPart, shortCommand, shortenPattern, str } from './text-helpers';

export type SessionState =
  | 'idle'
  | 'thinking'
  | 'reading'
  | 'writing'
  | 'running'
  | 'compacting'
  | 'waiting'
  | 'question'
  | 'blocked'
  | 'error'
  | 'limit'
  | 'restartToLink'
  | 'done'
  | 'stopped';

export type StateGroup = 'idle' | 'working' | 'needs' | 'error';

interface StateRow {
  colour: string;
  group: StateGroup;
  notable: boolean;
}

export const STATES: Readonly<Record<SessionState, StateRow>> = {
  idle: { colour: '#8F8D89', group: 'idle', notable: false },
  thinking: { colour: '#64A8FF', group: 'working', notable: false },
  reading: { colour: '#64A8FF', group: 'working', notable: false },
  writing: { colour: '#64A8FF', group: 'working', notable: false },
  running: { colour: '#64A8FF', group: 'working', notable: false },
  compacting: { colour: '#64D2FF', group: 'working', notable: false },
  waiting: { colour: '#FF9F0A', group: 'needs', notable: true },
  question: { colour: '#FF9F0A', group: 'needs', notable: true },
  blocked: { colour: '#FF9F0A', group: 'needs', notable: true },
  error: { colour: '#FF6961', group: 'error', notable: true },
  limit: { colour: '#FF6961', group: 'error', notable: true },
  restartToLink: { colour: '#FFB547', group: 'idle', notable: true },
  done: { colour: '#30D158', group: 'idle', notable: true },
  stopped: { colour: '#8F8D89', group: 'idle', notable: false }
};

export function isKnownState(word: unknown): word is SessionState {
  return typeof word === 'string' && Object.prototype.hasOwnProperty.call(STATES, word);
}

export function stateWord(state: SessionState): string {
  return text(`state.${state}`);
}

/** A thinking row older than this has gone quiet. */
export const THINKING_LIMIT_S = 600;

const SHORT_NAMES: Readonly<Record<string, string>> = {
  claude: 'Claude',
  gemini: 'Gemini',
  grok: 'Grok',
  copilot: 'Copilot',
  kilo: 'Kilo',
  factory: 'Droid',
  qwen: 'Qwen',
  devin: 'Devin',
  kimi: 'Kimi',
  kiro: 'Kiro',
  mistral: 'Vibe'
};

export interface BackgroundView {
  count: number;
  uncounted: boolean;
  label: string;
  scheduled: boolean;
  time: string;
}

export type CueKind = 'plan' | 'waiting' | 'question' | 'approval';
const CUE_KINDS: ReadonlySet<string> = new Set(['plan', 'waiting', 'question', 'approval']);

export interface CueView {
  kind: CueKind;
  text: string;
  options: string[];
}

export interface SessionView {
  id: string;
  at: number;
  atMs: number;
  agent: string;
  name: string;
  short: string;
  logo: string | null;
  surface: string;
  project: string;
  title: string;
  prompt: string;
  model: string;
  modelLogo: string | null;
  time: string;
  state: SessionState;
  detail: string;
  handback: boolean;
  quietFor: number;
  helpers: number;
  tasksDone: number;
  tasksTotal: number;
  files: number;
  commands: number;
  background: BackgroundView | null;
  resumeCommand: string;
  cue: CueView | null;
}

const MODEL_LOGOS: readonly [RegExp, string][] = [
  [/claude|opus|sonnet|haiku/, 'anthropic-claude'],
  [/gpt|codex|\bo[134]\b|openai/, 'openai'],
  [/gemini/, 'google-gemini'],
  [/grok/, 'xai']
];

export function modelLogo(model: string): string | null {
  const lower = model.toLowerCase();
  return MODEL_LOGOS.find(([test]) => test.test(lower))?.[1] ?? null;
}

/** Seconds since `at` as "<1m", "5m", "3h" or "2d"; empty without a time. */
export function ageText(at: number, nowS: number): string {
  if (!(at > 0)) return '';
  const s = nowS - at;
  if (s < 60) return text('time.justNow');
  if (s < 3600) return text('time.minutes', { n: Math.floor(s / 60) });
  if (s < 86400) return text('time.hours', { n: Math.floor(s / 3600) });
  return text('time.days', { n: Math.floor(s / 86400) });
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

function startedAgo(startedAt: unknown, nowS: number): string {
  if (typeof startedAt !== 'number' || !Number.isFinite(startedAt)) return '';
  const s = nowS - startedAt;
  if (s < 60) return text('time.justNow');
  if (s < 3600) return text('time.minutes', { n: Math.floor(s / 60) });
  return text('time.hours', { n: Math.floor(s / 3600) });
}

function readBackground(value: unknown, nowS: number): BackgroundView | null {
  if (!isBag(value)) return null;
  const items = Array.isArray(value.items) ? value.items : [];
  let n = Math.max(count(value.count), items.length);
  let uncounted = false;
  if (n === 0 && value.uncounted === true) {
    n = 1;
    uncounted = true;
  }
  if (n === 0) return null;
  const first = bag(items[0]);
  return {
    count: n,
    uncounted,
    label: clip(str(first.label).replace(/\s+/gu, ' ').trim(), 40),
    scheduled: first.scheduled === true,
    time: startedAgo(first.startedAt, nowS)
  };
}

/** The short form after "Done · " in the compact line. */
export function backgroundShort(bg: BackgroundView): string {
  return text(bg.count === 1 && bg.scheduled ? 'bg.scheduledShort' : 'bg.someShort');
}

export function backgroundLong(bg: BackgroundView): string {
  if (bg.uncounted) return text('bg.some');
  if (bg.count === 1 && bg.label !== '') {
    if (bg.scheduled) return text('bg.scheduled', { label: bg.label });
    return bg.time ? text('bg.namedTime', { label: bg.label, time: bg.time }) : text('bg.named', { label: bg.label });
  }
  return bg.count === 1 ? text('bg.single') : text('bg.several', { n: bg.count });
}

function readCue(value: unknown): CueView | null {
  if (!isBag(value) || value.canAnswer === true) return null;
  const kind = str(value.kind);
  if (!CUE_KINDS.has(kind)) return null;
  if (kind === 'approval') return { kind: 'approval', text: '', options: [] };
  const options = (Array.isArray(value.options) ? value.options : [])
    .filter((o): o is string => typeof o === 'string' && o.trim() !== '')
    .slice(0, 6)
    .map((o) => clip(o.trim(), 80));
  return { kind: kind as CueKind, text: clip(str(value.text).trim(), 300), options };
}

const ANSWERED_PROMPT = '<send_user_message_question_reply>';

/** One view record from one session row at the time `nowS` (seconds). */
export function buildSession(row: unknown, nowS: number): SessionView {
  const r: Bag = bag(row);
  const at = typeof r.updatedAt === 'number' && Number.isFinite(r.updatedAt) ? r.updatedAt : 0;
  const agent = str(r.agent);
  const known = agentById(agent);
  const name = known ? known.name : agent || text('agent.unknown');
  const raw = str(r.state);
  let state: SessionState = raw === 'quiet' ? 'running' : isKnownState(raw) ? raw : 'idle';
  if (state === 'thinking' && at > 0 && nowS - at > THINKING_LIMIT_S) state = 'idle';
  const quiet = raw === 'quiet';
  const quietSeconds = quiet ? Number(str(r.detail).trim()) : 0;
  const prompt = str(r.prompt);
  const model = str(r.model);
  return {
    id: str(r.id),
    at,
    atMs: typeof r.updatedAtMs === 'number' && Number.isFinite(r.updatedAtMs) ? r.updatedAtMs : 0,
    agent,
    name,
    short: known ? SHORT_NAMES[agent] ?? known.name : name,
    logo: known ? known.logo : null,
    surface: str(r.surface),
    project: str(r.project),
    title: str(r.title),
    prompt: prompt.trimStart().startsWith(ANSWERED_PROMPT) ? text('dorvel.answered') : prompt,
    model,
    modelLogo: modelLogo(model),
    time: ageText(at, nowS),
    state,
    detail: quiet ? '' : str(r.detail),
    handback: r.handback === true,
    quietFor: Number.isFinite(quietSeconds) && quietSeconds > 0 ? quietSeconds : 0,
    helpers: count(r.helpers),
    tasksDone: count(r.tasksDone),
    tasksTotal: count(r.tasksTotal),
    files: count(r.files),
    commands: count(r.commands),
    background: state === 'done' ? readBackground(r.background, nowS) : null,
    resumeCommand: raw === 'restartToLink' ? clip(str(r.resumeCommand).trim(), 60) : '',
    cue: readCue(r.cue)
  };
}

export function agentText(s: SessionView): string {
  return s.short || s.name;
}

/** What identifies one cue, so the page can remember having answered it. */
export function cueKey(s: SessionView): string {
  return s.cue ? [s.id || s.name, s.cue.kind, s.cue.text].join('|') : '';
}

export function cueLine(s: SessionView): string {
  const cue = s.cue;
  if (!cue) return '';
  const agent = agentText(s);
  if (cue.kind === 'question') return text('cue.asking', { agent });
  if (cue.kind === 'plan') return text('cue.plan', { agent });
  if (cue.kind === 'approval' && s.handback) return text('cue.handback', { agent });
  if (cue.kind === 'approval' && s.quietFor > 0) {
    return text('cue.quiet', { agent, n: Math.max(1, Math.round(s.quietFor / 60)) });
  }
  return text('cue.waiting', { agent });
}

export function cueButton(s: SessionView): string {
  const cue = s.cue;
  if (!cue) return '';
  const agent = agentText(s);
  if (cue.kind === 'approval') return text('cue.openIn', { agent });
  if (cue.kind === 'question') return text('editor.answerIn', { agent: agent.trim() || text('editor.theAgent') });
  return text('cue.continue', { agent });
}

/** A list of records that the page's state holds as it is: the records are
 *  never changed once built (a new list replaces them), and Svelte's deep
 *  state wraps only plain arrays and objects, so thousands of rows are not
 *  each read through a proxy on every list. */
export class SessionList extends Array<SessionView> {}

/** Rows turned into records; an answered cue is gone, and its question
 *  state has become done. */
export function applyList(rows: unknown, nowS: number, answered: ReadonlySet<string>): SessionView[] {
  const list = Array.isArray(rows) ? rows : [];
  const out = new SessionList();
  for (const row of list) {
    const s = buildSession(row, nowS);
    if (s.cue && answered.has(cueKey(s))) {
      s.cue = null;
      if (s.state === 'question') s.state = 'done';
    }
    out.push(s);
  }
  return out;
}

const RANKS: Readonly<Record<StateGroup, number>> = { needs: 0, error: 1, working: 2, idle: 3 };

function rank(state: SessionState): number {
  // restartToLink sits with the errors, though its colour is calmer.
  return state === 'restartToLink' ? 1 : RANKS[STATES[state].group];
}

export interface ActiveEntry {
  session: SessionView;
  index: number;
}

/** The busy records, those that need the user first; stable otherwise. */
export function activeList(sessions: readonly SessionView[]): ActiveEntry[] {
  return sessions
    .map((session, index) => ({ session, index }))
    .filter((e) => e.session.state !== 'idle')
    .sort((a, b) => rank(a.session.state) - rank(b.session.state) || a.index - b.index);
}

/** The index of the active record the compact view follows; the lowest
 *  rank, the newest within it. -1 when none is active. */
export function followedIndex(active: readonly ActiveEntry[]): number {
  let best: ActiveEntry | undefined;
  for (const e of active) {
    if (!best) best = e;
    else {
      const r = rank(e.session.state) - rank(best.session.state);
      if (r < 0 || (r === 0 && e.session.at > best.session.at)) best = e;
    }
  }
  return best ? best.index : -1;
}

export type SummaryTone = 'needs' | 'error' | 'plain';

export interface Summary {
  text: string;
  tone: SummaryTone;
}

export function summaryOf(active: readonly ActiveEntry[]): Summary | null {
  if (active.length < 2) return null;
  const inGroup = (g: StateGroup) => active.filter((e) => STATES[e.session.state].group === g).length;
  const needs = inGroup('needs');
  const errors = inGroup('error');
  const working = inGroup('working');
  let textOut: string;
  if (working === active.length) textOut = pluralText('summary.agentsWorking', working);
  else {
    const parts: string[] = [];
    if (needs > 0) parts.push(pluralText('summary.needs', needs));
    if (errors > 0) parts.push(pluralText('summary.errors', errors));
    if (working > 0) parts.push(text('summary.working', { n: working }));
    if (parts.length === 0) return null;
    textOut = parts.join(' · ');
  }
  return { text: textOut, tone: needs > 0 ? 'needs' : errors > 0 ? 'error' : 'plain' };
}

export const SUMMARY_COLOURS: Readonly<Record<SummaryTone, string>> = {
  needs: '#FFD60A',
  error: '#FF6961',
  plain: '#F3F2EE'
};

/** The state word with what the session is on, its work and helpers. */
export function lineText(s: SessionView, label: string): string {
  let out: string;
  if (s.background) out = `${text('bg.mainDone')} · ${backgroundLong(s.background)}`;
  else if (s.detail) out = text('line.withDetail', { label, detail: s.detail });
  else if (s.state === 'done' && (s.files > 0 || s.commands > 0)) {
    const parts: string[] = [];
    if (s.files > 0) parts.push(text('line.files', { n: s.files }));
    if (s.commands > 0) parts.push(text('line.commands', { n: s.commands }));
    out = text('line.withDetail', { label, detail: parts.join(' · ') });
  } else out = label;
  if (s.state !== 'done') {
    if (s.tasksTotal > 0) out += ` · ${text('line.tasks', { done: s.tasksDone, total: s.tasksTotal })}`;
    if (s.helpers > 0) out += ` · ${text('line.helpers', { n: s.helpers })}`;
  }
  return out;
}

function readingText(detail: string): string {
  if (!detail.trim()) return text('compact.reading');
  if (isSearchPattern(detail)) {
    const p = shortenPattern(detail.trim());
    return p ? text('compact.searchingDetail', { detail: p }) : text('compact.searching');
  }
  return text('compact.readingDetail', { detail: lastPathPart(detail) });
}

/** The compact line for one record by its state alone. */
export function stateStatusText(s: SessionView): string {
  const d = s.detail;
  switch (s.state) {
    case 'idle':
      return text('compact.idle');
    case 'thinking':
      return d ? text('compact.thinkingDetail', { detail: d }) : text('compact.thinking');
    case 'reading':
      return readingText(d);
    case 'writing':
      return d && lastPathPart(d) ? text('compact.writingDetail', { detail: lastPathPart(d) }) : text('compact.writing');
    case 'running': {
      const cmd = shortCommand(d);
      return cmd ? text('compact.runningDetail', { detail: cmd }) : text('compact.running');
    }
    case 'waiting':
      return text('compact.waiting');
    case 'done':
      if (s.background) return `${text('compact.done')} · ${backgroundShort(s.background)}`;
      return d ? text('compact.doneDetail', { detail: d }) : text('compact.done');
    case 'error':
      return d || text('compact.error');
    case 'restartToLink':
      return stateWord(s.state);
    default:
      return lineText(s, stateWord(s.state));
  }
}

export interface CompactInputs {
  sessions: readonly SessionView[];
  current: SessionView | undefined;
  summary: Summary | null;
  /** The version of an update notice not yet seen in the page, else empty. */
  unseenUpdate: string;
}

export function compactStatusText(inputs: CompactInputs): string {
  if (inputs.sessions.length === 0) {
    return inputs.unseenUpdate ? text('upd.readyShort', { v: inputs.unseenUpdate }) : text('dorvel.allQuiet');
  }
  if (inputs.summary) return inputs.summary.text;
  const s = inputs.current;
  if (!s) return text('dorvel.allQuiet');
  if (s.cue) return cueLine(s);
  return stateStatusText(s);
}

/** The name with "IDE" or "CLI" added when the name does not say it. */
export function nameWithSurface(s: SessionView): string {
  const mark = s.surface === 'ide' ? 'IDE' : s.surface === 'cli' ? 'CLI' : '';
  if (!mark) return s.name;
  const words = s.name.toUpperCase().split(/\s+/u);
  return words.includes(mark) ? s.name : `${s.name} ${mark}`;
}

const EDITOR_AGENTS: ReadonlySet<string> = new Set(['cursor', 'windsurf', 'vs code', 'vscode', 'cline', 'antigravity', 'kilo']);

/** A waiting agent that asks in its own editor window. */
export function isEditorWait(s: SessionView): boolean {
  return s.state === 'waiting' && (EDITOR_AGENTS.has(s.name.trim().toLowerCase()) || EDITOR_AGENTS.has(s.short.trim().toLowerCase()));
}

/** The line of an expanded row. */
export function rowLine(s: SessionView): string {
  if (s.cue) return cueLine(s);
  if (isEditorWait(s)) return text('editor.askLine', { agent: agentText(s) });
  return lineText(s, stateWord(s.state));
}

/** The text of a row's jump button. */
export function jumpText(s: SessionView): string {
  if (s.cue) return cueButton(s);
  if (isEditorWait(s)) return text('editor.answerIn', { agent: agentText(s) });
  return text('dorvel.jump');
}

function plainLetters(value: string): string {
  return value.toLowerCase().replace(/[^\p{L}\p{N}]/gu, '');
}

/** Whether a card's agent label names this session's agent. */
export function labelMatches(label: string, s: SessionView): boolean {
  const l = plainLetters(label);
  if (l === '') return false;
  const name = plainLetters(s.name);
  const short = plainLetters(s.short);
  if (l === name || l === short) return true;
  return short.length >= 3 && (l.includes(short) || short.includes(l));
}

const DEMO_ROWS: readonly Bag[] = [
  { agent: 'claude', project: 'tam-boa', title: 'Tidy the settings page', model: 'claude-sonnet-4' },
  { agent: 'codex', project: 'atlas-api', title: 'Add paging to the search', model: 'gpt-5-codex' },
  { agent: 'gemini', project: 'field-notes', title: 'Write the release notes', model: 'gemini-2.5-pro' },
  { agent: 'grok', project: 'orbit', title: 'Find the flaky test', model: 'grok-4' },
  { agent: 'opencode', project: 'garden', title: 'Rename the config keys', model: 'claude-haiku-4' }
];

const DEMO_CUE = {
  kind: 'question',
  agent: 'codex',
  text: 'Which page size should the search use?',
  options: ['20 results', '50 results', '100 results'],
  canAnswer: false,
  jumpTarget: ''
};

/** n sample sessions for screenshots and previews. */
export function demoRoster(n: number, nowS: number): SessionView[] {
  const out: SessionView[] = [];
  for (let i = 0; i < n; i++) {
    const sample = DEMO_ROWS[i % DEMO_ROWS.length];
    const asks = i === 1 && n >= 3;
    const row = {
      ...sample,
      id: `demo-${i + 1}`,
      prompt: '',
      state: i === 0 ? 'running' : asks ? 'question' : 'reading',
      detail: i === 0 ? 'npm test' : asks ? '' : 'src/app.ts',
      updatedAt: nowS - 30 * i,
      updatedAtMs: (nowS - 30 * i) * 1000,
      ...(asks ? { cue: DEMO_CUE } : {})
    };
    const s = buildSession(row, nowS);
    if (i >= DEMO_ROWS.length) {
      s.name = `${s.name} ${i + 1}`;
      s.short = `${s.short} ${i + 1}`;
    }
    out.push(s);
  }
  return out;
}

export interface Token {
  text: string;
  kind: 'plain' | 'add' | 'del';
}

/** "+12" and "-3" standing alone between blanks, for the editing line. */
export function diffTokens(line: string): Token[] {
  return line
    .split(/(\s+)/u)
    .filter((t) => t !== '')
    .map((t) => ({ text: t, kind: /^\+\d+$/.test(t) ? 'add' : /^[-\u2212]\d+$/.test(t) ? 'del' : 'plain' }));
}
