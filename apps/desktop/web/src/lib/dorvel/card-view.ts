// How the Dorvel page reads a decision card: the ask line, the detail
// lines, the chips of the other cards, why a card is on the safety list,
// and the plan text as blocks. Every text here comes from an agent and is
// only ever shown as text.
import { bag, isBag } from '../bag';
import { findAgent, type AgentRow } from '../catalog/agents';
import { text } from '../i18n/i18n';
import { hasFormatChars } from './format-marks';
import { filePart, shorten, str } from './text-helpers';
import type { SessionView } from './session-view';

export interface CardOption {
  label: string;
  description: string;
}

export interface CardDiffLine {
  n: number | null;
  op: string;
  text: string;
}

export interface CardQuestion {
  prompt: string;
  options: CardOption[];
}

export interface Card {
  id: string;
  agentLabel: string;
  title: string;
  detail: string;
  kind: string;
  prompt: string;
  options: CardOption[];
  safety: boolean;
  diff: CardDiffLine[];
  questions: CardQuestion[];
  plan: string;
  project: string;
  /** A run card's whole command as the code box shows it; may be empty. */
  command: string;
}

function readOptions(value: unknown): CardOption[] {
  return (Array.isArray(value) ? value : []).map((o) => {
    const b = bag(o);
    return { label: str(b.label), description: str(b.description) };
  });
}

/** Whether agent text on the card holds a character that changes or hides
 *  what the card shows. */
function hidesText(card: Card): boolean {
  const texts = [card.title, card.detail, card.prompt, card.command, card.plan];
  for (const q of [...card.questions, { prompt: '', options: card.options }]) {
    texts.push(q.prompt, ...q.options.flatMap((o) => [o.label, o.description]));
  }
  return texts.some(hasFormatChars) || card.diff.some((d) => hasFormatChars(d.text));
}

/** One card from the payload; missing or mistyped fields read empty. A
 *  card whose text hides characters is shown as a safety card. */
export function readCard(value: unknown): Card {
  const c = bag(value);
  const card: Card = {
    id: str(c.id),
    agentLabel: str(c.agentLabel),
    title: str(c.title),
    detail: str(c.detail),
    kind: str(c.kind),
    prompt: str(c.prompt),
    options: readOptions(c.options),
    safety: c.safety === true,
    diff: (Array.isArray(c.diff) ? c.diff : []).map((d) => {
      const b = bag(d);
      return { n: typeof b.n === 'number' && Number.isFinite(b.n) ? b.n : null, op: str(b.op), text: str(b.text) };
    }),
    questions: (Array.isArray(c.questions) ? c.questions : []).map((q) => {
      const b = bag(q);
      return { prompt: str(b.prompt), options: readOptions(b.options) };
    }),
    plan: str(c.plan),
    project: str(c.project),
    command: str(c.command)
  };
  if (hidesText(card)) card.safety = true;
  return card;
}

/** The card list of a `permissions` payload; cards without an id are dropped. */
export function readCards(value: unknown): Card[] {
  return (Array.isArray(value) ? value : []).filter(isBag).map(readCard).filter((c) => c.id !== '');
}

export function isQuestion(card: Card): boolean {
  return card.kind === 'question';
}

export function isPlanReview(card: Card): boolean {
  return card.detail === 'ExitPlanMode';
}

export interface CardAgent {
  entry: AgentRow | undefined;
  name: string;
  logo: string;
  statusOnly: boolean;
}

export function cardAgent(card: Card): CardAgent {
  const entry = findAgent(card.agentLabel);
  return {
    entry,
    name: entry ? entry.name : card.agentLabel,
    logo: entry ? entry.logo : card.agentLabel,
    statusOnly: entry?.support === 'status'
  };
}

/** The waiting session of the card's agent, else its first session. */
export function matchingSession(card: Card, sessions: readonly SessionView[]): SessionView | undefined {
  const id = findAgent(card.agentLabel)?.id;
  const named = sessions.filter((s) => s.name === card.agentLabel || (id !== undefined && findAgent(s.agent)?.id === id));
  return named.find((s) => s.state === 'waiting') ?? named[0];
}

export function headText(card: Card, sessions: readonly SessionView[]): string {
  if (isPlanReview(card)) return text('plan.readyShort');
  const s = matchingSession(card, sessions);
  return s?.title || s?.project || text('card.needsPermission');
}

type SafetyReason = 'safety.deletes' | 'safety.history' | 'safety.admin' | 'safety.installs' | 'safety.network';

const SAFETY_REASONS: readonly [SafetyReason, RegExp][] = [
  ['safety.deletes', /\brm\s+(?:[^|;&]*\s)?(?:-[a-z]*r[a-z]*|--recursive)\b|\brmdir\b|\bdel |\bremove-item\b|\brd\b.*\/s\b/],
  ['safety.history', /\bgit\s+push\b.*(?:--force|\s-f\b)|\bgit\s+reset\s+--hard\b|\bgit\s+rebase\b|\bgit\s+filter-branch\b/],
  ['safety.admin', /\bsudo\b|\brunas\b|-verb\s+runas\b/],
  [
    'safety.installs',
    /\b(?:npm|pnpm|yarn|bun)\s+(?:i|install|add)\b|\bpip3?\s+install\b|\bwinget\s+install\b|\bchoco\s+install\b|\bcargo\s+install\b/
  ],
  ['safety.network', /\b(?:curl|wget|invoke-webrequest|iwr)\b/]
];

/** The text key of why a safety card is risky; undefined without a reason
 *  or for a card not on the safety list. */
export function safetyReason(card: Card): SafetyReason | undefined {
  if (!card.safety) return undefined;
  const subject = `${card.title} ${card.detail}`.toLowerCase();
  return SAFETY_REASONS.find(([, test]) => test.test(subject))?.[0];
}

const SHELL_TOOLS: ReadonlySet<string> = new Set([
  'bash',
  'shell',
  'powershell',
  'run_command',
  'run_shell_command',
  'terminal',
  'command',
  'exec'
]);
const EDIT_TOOLS: ReadonlySet<string> = new Set([
  'edit',
  'write',
  'multiedit',
  'notebookedit',
  'edit_file',
  'write_file',
  'replace',
  'apply_patch',
  'str_replace'
]);

export function isToolWord(word: string): boolean {
  const w = word.trim().toLowerCase();
  return SHELL_TOOLS.has(w) || EDIT_TOOLS.has(w);
}

export type AskKind = 'run' | 'edit' | 'other';

export interface AskLine {
  text: string;
  kind: AskKind;
  /** What the card acts on: the command or the path; empty when unknown. */
  subject: string;
}

const TOOL_TITLE = /^(\S+) ([\s\S]+)\?$/;

/** The card's big title. */
export function askLine(card: Card): AskLine {
  const title = card.title.trim();
  const detail = card.detail.trim();
  const tool = TOOL_TITLE.exec(title);
  if (tool && SHELL_TOOLS.has(tool[1].toLowerCase())) {
    return { text: text('card.runAsk', { cmd: shorten(tool[2], 80) }), kind: 'run', subject: tool[2] };
  }
  if (tool && EDIT_TOOLS.has(tool[1].toLowerCase())) {
    return { text: text('card.editAsk', { file: filePart(tool[2]) }), kind: 'edit', subject: tool[2] };
  }
  const run = /^Run ([\s\S]+)\?$/.exec(title);
  if (run) return { text: text('card.runAsk', { cmd: shorten(run[1], 80) }), kind: 'run', subject: run[1] };
  const edit = /^Edit ([\s\S]+)\?$/.exec(title);
  if (edit) return { text: text('card.editAsk', { file: edit[1] }), kind: 'edit', subject: edit[1] };
  if (title.endsWith('?')) return { text: shorten(title, 90), kind: 'other', subject: '' };
  if (title.toLowerCase() === 'run command' && detail) {
    return { text: text('card.runAsk', { cmd: shorten(detail, 80) }), kind: 'run', subject: detail };
  }
  if (title.toLowerCase() === 'edit file' && detail) {
    return { text: text('card.editAsk', { file: filePart(detail) }), kind: 'edit', subject: detail };
  }
  if (title) return { text: text('card.genericAsk', { action: shorten(title, 88) }), kind: 'other', subject: '' };
  return { text: text('card.allowAction'), kind: 'other', subject: '' };
}

/** At most two lines under the ask line. */
export function detailLines(card: Card): string[] {
  const subject = askLine(card).subject.trim();
  const detail = card.detail.trim();
  if (!subject) return detail ? [shorten(detail, 120)] : [];
  const lines = [shorten(subject, 120)];
  if (detail && detail !== subject && !isToolWord(detail)) lines.push(shorten(detail, 120));
  return lines;
}

/** The short line of a card that waits behind the front one. */
export function chipText(card: Card): string {
  const agent = card.agentLabel.trim().split(/\s+/u)[0] ?? '';
  if (isQuestion(card)) return text('chip.question', { agent });
  const ask = askLine(card);
  if (ask.kind === 'run') return text('chip.run', { agent, cmd: shorten(ask.subject, 18) });
  if (ask.kind === 'edit') return text('chip.edit', { agent, file: shorten(filePart(ask.subject), 18) });
  return text('chip.other', { agent, action: shorten(card.title.trim().replace(/\?$/, ''), 22) });
}

export interface OptionLabel {
  text: string;
  recommended: boolean;
}

const RECOMMENDED = /\s*\(recommended\)$/i;

export function optionLabel(label: string): OptionLabel {
  return RECOMMENDED.test(label)
    ? { text: label.replace(RECOMMENDED, ''), recommended: true }
    : { text: label, recommended: false };
}

/** The front card's place in the queue, from 1. */
export function queuePlace(cards: readonly Card[], frontId: string): { place: number; total: number } {
  if (cards.length === 0) return { place: 1, total: 1 };
  const at = cards.findIndex((c) => c.id === frontId);
  return { place: at < 0 ? 1 : at + 1, total: cards.length };
}

/** The questions a question card asks, one or several. */
export function questionsOf(card: Card): CardQuestion[] {
  if (card.questions.length > 1) return card.questions;
  const options = card.options.length > 0 ? card.options : card.questions[0]?.options ?? [];
  const prompt = card.prompt || card.questions[0]?.prompt || card.title;
  return [{ prompt, options }];
}

/** "1–N" for N options, or "1" alone. */
export function optionRange(n: number): string {
  return n > 1 ? `1–${n}` : '1';
}

// ---- plan text

export interface Run {
  text: string;
  style: 'plain' | 'bold' | 'code';
}

export type PlanBlock =
  | { type: 'code'; text: string }
  | { type: 'heading'; level: number; runs: Run[] }
  | { type: 'item'; ordered: boolean; number: string; depth: number; runs: Run[] }
  | { type: 'paragraph'; runs: Run[] };

export const MAX_PLAN_BLOCKS = 400;

/** `code` and **bold** runs; an unclosed mark stays as written. */
export function inlineRuns(line: string): Run[] {
  const runs: Run[] = [];
  let plain = '';
  const flush = () => {
    if (plain) runs.push({ text: plain, style: 'plain' });
    plain = '';
  };
  let i = 0;
  while (i < line.length) {
    if (line[i] === '`') {
      const end = line.indexOf('`', i + 1);
      if (end > i + 1) {
        flush();
        runs.push({ text: line.slice(i + 1, end), style: 'code' });
        i = end + 1;
        continue;
      }
    } else if (line.startsWith('**', i)) {
      const end = line.indexOf('**', i + 2);
      if (end > i + 2) {
        flush();
        runs.push({ text: line.slice(i + 2, end), style: 'bold' });
        i = end + 2;
        continue;
      }
    }
    plain += line[i];
    i += 1;
  }
  flush();
  return runs;
}

const FENCE = /^```/;
const HEADING = /^(#{1,6}) (.+)$/;
const ITEM = /^([ \t]*)([-*+]|\d+[.)]) (.+)$/;

export function planBlocks(plan: string): PlanBlock[] {
  const lines = plan.replace(/\r\n?/g, '\n').split('\n').map((l) => l.replace(/[ \t]+$/, ''));
  const blocks: PlanBlock[] = [];
  let paragraph: string[] = [];
  const full = () => blocks.length >= MAX_PLAN_BLOCKS;
  const closeParagraph = () => {
    if (paragraph.length > 0 && !full()) blocks.push({ type: 'paragraph', runs: inlineRuns(paragraph.join(' ')) });
    paragraph = [];
  };
  for (let i = 0; i < lines.length && !full(); i++) {
    const line = lines[i];
    if (FENCE.test(line)) {
      closeParagraph();
      const code: string[] = [];
      let j = i + 1;
      while (j < lines.length && !FENCE.test(lines[j])) code.push(lines[j++]);
      if (!full()) blocks.push({ type: 'code', text: code.join('\n') });
      i = j;
      continue;
    }
    const heading = HEADING.exec(line.trim());
    if (heading) {
      closeParagraph();
      if (!full()) blocks.push({ type: 'heading', level: Math.min(3, heading[1].length), runs: inlineRuns(heading[2]) });
      continue;
    }
    const item = ITEM.exec(line);
    if (item) {
      closeParagraph();
      const indent = item[1].replace(/\t/g, '  ').length;
      const ordered = /^\d/.test(item[2]);
      if (!full()) {
        blocks.push({
          type: 'item',
          ordered,
          number: ordered ? item[2].slice(0, -1) : '',
          depth: Math.min(3, Math.floor(indent / 2)),
          runs: inlineRuns(item[3])
        });
      }
      continue;
    }
    if (line.trim() === '') {
      closeParagraph();
      continue;
    }
    paragraph.push(line.trim());
  }
  closeParagraph();
  return blocks;
}

// ---- answers

export type Choice = 'allow' | 'allow_session' | 'deny';

const CHOICES: readonly Choice[] = ['allow', 'allow_session', 'deny'];

/** Whether the page may send this choice for the card. */
export function choiceAllowed(card: Card, choice: Choice): boolean {
  if (isQuestion(card)) return false;
  if (cardAgent(card).statusOnly) return choice === 'deny';
  if (choice === 'allow_session') return !card.safety && !isPlanReview(card);
  return true;
}

/** The choices the page offers on the card, as it tells the native side
 *  when it paints the card: the shortcuts decide only what is offered. */
export function offeredChoices(card: Card): Choice[] {
  return CHOICES.filter((choice) => choiceAllowed(card, choice));
}

/** A card shown this long before the answer counts as a slow answer. */
export const SLOW_ANSWER_MS = 120_000;

export function isSlowAnswer(firstSeenMs: number | undefined, nowMs: number): boolean {
  return firstSeenMs !== undefined && nowMs - firstSeenMs >= SLOW_ANSWER_MS;
}

/** The answer state of a question card. */
export interface AnswerState {
  selected: number;
  typed: string;
  question: number;
  answers: string[];
  sending: boolean;
}

export function freshAnswer(): AnswerState {
  return { selected: 0, typed: '', question: 0, answers: [], sending: false };
}

export type AnswerSend = { id: string; text: string } | { id: string; text: string; answers: string[] };

/** A chosen option: for a single question its label goes out at once (as
 *  the card lists it); with several questions it is only selected. */
export function chooseOption(card: Card, state: AnswerState, index: number): AnswerSend | null {
  const qs = questionsOf(card);
  const options = qs[Math.min(state.question, qs.length - 1)].options;
  if (index < 0 || index >= options.length) return null;
  state.selected = index;
  if (qs.length > 1) return null;
  return { id: card.id, text: options[index].label };
}

/** Enter in the field (one question) or Next (several): what to send, if
 *  anything. With several questions the state moves on. */
export function submitAnswer(card: Card, state: AnswerState): AnswerSend | null {
  const qs = questionsOf(card);
  if (qs.length <= 1) {
    const typed = state.typed.trim();
    return typed ? { id: card.id, text: typed } : null;
  }
  const q = qs[Math.min(state.question, qs.length - 1)];
  const typed = state.typed.trim();
  const picked = q.options[state.selected];
  const answer = typed || (picked ? optionLabel(picked.label).text : '');
  if (!answer) return null;
  state.answers[state.question] = answer;
  if (state.question < qs.length - 1) {
    state.question += 1;
    state.selected = 0;
    state.typed = '';
    return null;
  }
  const answers = state.answers.slice(0, qs.length);
  return { id: card.id, text: answers.join('\n'), answers };
}

/** The option a digit key picks, or -1. */
export function digitChoice(key: string, options: number): number {
  if (!/^[1-9]$/.test(key)) return -1;
  const n = Number(key);
  return n <= options ? n - 1 : -1;
}
