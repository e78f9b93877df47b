// The Dorvel page's own alerts: the person's alert settings, whether a cue
// may play now, the cue and notice for new cards, and the cues and notice
// for session changes. Pure functions over plain values; the page plays
// what they answer.
import { bag } from '../bag';
import { completeAlerts, isSilentNow, type Alerts } from '../shared/settings';
import type { Card } from './card-view';
import type { SessionView } from './session-view';

export type CueName =
  | 'needs-you'
  | 'question'
  | 'started'
  | 'done'
  | 'usage-limit'
  | 'error'
  | 'allowed'
  | 'denied'
  | 'chirp';

/** The four `finish` flags: the pet's cheer, the done sound, the finish
 *  notice and "only when away a minute". */
export interface FinishFlags {
  cheer: boolean;
  doneSound: boolean;
  notify: boolean;
  onlyAway: boolean;
}

export interface AlertSettings {
  finish: FinishFlags;
  alerts: Alerts;
}

/** The list as stored: each flag is on unless false; the done sound needs
 *  two entries to count, the notice flags four. */
export function readFinish(value: unknown): FinishFlags {
  const list = Array.isArray(value) ? value : [];
  const on = (i: number, needs: number) => list.length < needs || list[i] !== false;
  return { cheer: on(0, 1), doneSound: on(1, 2), notify: on(2, 4), onlyAway: on(3, 4) };
}

/** The alert part of `settings_view`. */
export function readAlertSettings(view: unknown): AlertSettings {
  const v = bag(view);
  return { finish: readFinish(v.finish), alerts: completeAlerts(v.alerts) };
}

export function defaultAlertSettings(): AlertSettings {
  return readAlertSettings({});
}

export interface CueContext {
  mirror: boolean;
  muted: boolean;
  preview: boolean;
  armed: boolean;
  settings: AlertSettings;
  /** Local minute of the day, 0 to 1439. */
  minuteOfDay: number;
  screenShared: boolean;
}

/** Whether the page may ask for cue `name` now. */
export function cueAllowed(name: CueName, ctx: CueContext): boolean {
  if (ctx.mirror || ctx.muted || ctx.preview || !ctx.armed) return false;
  const { alerts, finish } = ctx.settings;
  if (isSilentNow(alerts, ctx.minuteOfDay, ctx.screenShared)) return false;
  if ((name === 'needs-you' || name === 'question') && alerts.needsSound === 'off') return false;
  if ((name === 'done' || name === 'chirp') && !finish.doneSound) return false;
  return true;
}

export function minuteOfDay(d: Date): number {
  return d.getHours() * 60 + d.getMinutes();
}

/** A card that asks the person something rather than asking leave. */
export function isQuestionCard(card: Card): boolean {
  if (card.kind === 'question') return true;
  const head = card.detail.split('·')[0].trim();
  const word = (head || card.title).trim().toLowerCase();
  return word === 'askuserquestion' || word === 'question';
}

export const NEEDS_YOU_NOTICE = 'An agent needs you';
export const FINISHED_NOTICE = 'A task finished';

export interface NewCardsStep {
  /** The ids of this list, the next call's `seen`. */
  ids: Set<string>;
  cue: 'question' | 'needs-you' | null;
  notify: boolean;
}

/** One cue for a list that holds cards the last one did not. */
export function newCardsStep(
  seen: ReadonlySet<string>,
  cards: readonly Card[],
  opts: { armed: boolean; mirror: boolean; needsNotify: boolean; hidden: boolean }
): NewCardsStep {
  const ids = new Set(cards.map((c) => c.id));
  const fresh = cards.filter((c) => !seen.has(c.id));
  if (!opts.armed || opts.mirror || fresh.length === 0) return { ids, cue: null, notify: false };
  return {
    ids,
    cue: fresh.some(isQuestionCard) ? 'question' : 'needs-you',
    notify: opts.needsNotify && opts.hidden
  };
}

/** Sessions are remembered by id, else by name. */
export function sessionKey(s: SessionView): string {
  return s.id || s.name;
}

/** A finished session whose background work still runs is not done yet. */
export function trackedState(s: SessionView): string {
  return s.state === 'done' && s.background ? 'background' : s.state;
}

export function sessionStates(sessions: readonly SessionView[]): Map<string, string> {
  return new Map(sessions.map((s) => [sessionKey(s), trackedState(s)]));
}

const STATE_CUES: Readonly<Record<string, CueName>> = {
  done: 'done',
  limit: 'usage-limit',
  error: 'error',
  waiting: 'needs-you',
  question: 'needs-you',
  blocked: 'needs-you'
};

export const AWAY_MS = 60_000;

export interface SessionChange {
  cue: CueName;
  /** "A task finished" goes out before the cue. */
  notifyFirst: boolean;
}

/** The cues of one session list against the states of the last one. */
export function sessionChanges(
  previous: ReadonlyMap<string, string>,
  sessions: readonly SessionView[],
  opts: { mirror: boolean; settings: AlertSettings; hiddenForMs: number }
): SessionChange[] {
  const out: SessionChange[] = [];
  const { finish, alerts } = opts.settings;
  for (const s of sessions) {
    const key = sessionKey(s);
    const now = trackedState(s);
    const before = previous.get(key);
    if (before === now) continue;
    if (alerts.startSound && now === 'thinking' && (before === undefined || before === 'idle')) {
      out.push({ cue: 'started', notifyFirst: false });
    }
    if (before === undefined) continue;
    const cue = STATE_CUES[now];
    if (!cue) continue;
    const notifyFirst =
      cue === 'done' && !opts.mirror && finish.notify && (!finish.onlyAway || opts.hiddenForMs >= AWAY_MS);
    out.push({ cue, notifyFirst });
  }
  return out;
}
