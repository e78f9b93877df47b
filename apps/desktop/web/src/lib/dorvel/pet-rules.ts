// The pet on the Dorvel page: its mood, its short moments, the news of a
// pet reload, what the pet step asks `bond_plan`, the finish record, drag
// arming and the context menu's items. Pure functions over plain values.
import { bag } from '../bag';
import { UNLOCK_LADDER } from '../catalog/pet-kinds';
import { pluralText, text } from '../i18n/i18n';
import { WARDROBE_ITEMS } from '../shared/wardrobe';
import { sessionKey, trackedState } from './alerts';
import { STATES, stateWord, type SessionView } from './session-view';
import type { View } from './sizing';

export type Mood = 'hop' | 'cheer' | 'idle' | 'nap';

/** The sessions' part of the mood; a finished session whose background
 *  work runs counts as working when `countBackground` is set. */
export function sessionMood(sessions: readonly SessionView[], cheerOn: boolean, countBackground = true): Mood {
  const group = (s: SessionView) =>
    countBackground && s.state === 'done' && s.background ? 'working' : STATES[s.state].group;
  if (sessions.some((s) => group(s) === 'needs')) return 'hop';
  if (sessions.some((s) => group(s) === 'working')) return 'idle';
  if (sessions.some((s) => s.state === 'done')) return cheerOn ? 'cheer' : 'idle';
  if (sessions.some((s) => group(s) === 'error')) return 'idle';
  return 'nap';
}

export function mood(x: { view: View; cheering: boolean; cheerOn: boolean; sessions: readonly SessionView[] }): Mood {
  if (x.view === 'alert' || x.view === 'question' || x.view === 'plan') return 'hop';
  if (x.cheering) return 'cheer';
  return sessionMood(x.sessions, x.cheerOn);
}

/** The pet step's nap test: background work does not count as work. */
export function napping(sessions: readonly SessionView[]): boolean {
  return sessionMood(sessions, true, false) === 'nap';
}

export const MOMENTS = ['none', 'wave', 'nap', 'glow', 'smile', 'dance', 'stretch', 'chirp', 'sparkle'] as const;
export type Moment = (typeof MOMENTS)[number];

/** One-shot moments and how long each shows. */
export const MOMENT_MS: Readonly<Partial<Record<Moment, number>>> = {
  wave: 1400,
  chirp: 1400,
  stretch: 1400,
  smile: 1400,
  dance: 2200,
  sparkle: 2200
};

export interface MomentState {
  moment: Moment;
  /** When a one-shot ends; 0 for one that stays. */
  endsAt: number;
}

export const NO_MOMENT: MomentState = { moment: 'none', endsAt: 0 };

export function momentAt(s: MomentState, nowMs: number): Moment {
  return s.endsAt > 0 && nowMs >= s.endsAt ? 'none' : s.moment;
}

/** The moment after the service planned `name`. "none" lets a running
 *  one-shot finish; a lasting moment stays until a different one comes. */
export function nextMoment(current: MomentState, name: unknown, nowMs: number): MomentState {
  if (typeof name !== 'string' || !(MOMENTS as readonly string[]).includes(name)) return current;
  const live = momentAt(current, nowMs) === 'none' ? NO_MOMENT : current;
  const shot = MOMENT_MS[name as Moment];
  if (shot !== undefined) return { moment: name as Moment, endsAt: nowMs + shot };
  if (name === 'none' && live.endsAt > 0) return live;
  if (name === live.moment) return live;
  return { moment: name as Moment, endsAt: 0 };
}

/** Bond level 1 to 10 of a `pet_screen` account; 1 when unknown. */
export function bondLevel(account: unknown): number {
  const level = Number(bag(bag(account).bond).level);
  return Number.isFinite(level) ? Math.min(10, Math.max(1, Math.floor(level))) : 1;
}

export function enabledUnlocks(account: unknown): string[] {
  const unlocks = bag(bag(account).unlocks);
  return UNLOCK_LADDER.filter((r) => bag(unlocks[r.id]).enabled === true).map((r) => r.id);
}

function ownedStamps(account: unknown): [string, number][] {
  const owned = bag(bag(bag(account).wardrobe).owned);
  return Object.entries(owned).filter((e): e is [string, number] => typeof e[1] === 'number' && Number.isFinite(e[1]));
}

export function newestStamp(account: unknown): number {
  return ownedStamps(account).reduce((m, [, s]) => Math.max(m, s), 0);
}

const itemIds: ReadonlySet<string> = new Set(WARDROBE_ITEMS.map((i) => i.id));

export interface Baseline {
  level: number;
  stamp: number;
}

export interface PetNews {
  unlocks: string[];
  items: string[];
  /** What becomes the baseline once the news was announced. */
  adopt: Baseline;
}

/** What the account has that the baseline did not: unlocks reached by a
 *  higher level (wardrobe items excepted) and items owned since. */
export function petNews(account: unknown, baseline: Baseline): PetNews {
  const level = bondLevel(account);
  const stamp = newestStamp(account);
  const unlocks =
    level > baseline.level
      ? UNLOCK_LADDER.filter((r) => r.level > baseline.level && r.level <= level && !itemIds.has(r.id))
          .map((r) => r.id)
          .filter((id) => enabledUnlocks(account).includes(id))
      : [];
  const items = ownedStamps(account)
    .filter(([id, s]) => s > baseline.stamp && itemIds.has(id))
    .map(([id]) => id);
  return { unlocks, items, adopt: { level, stamp } };
}

/** Year, month and day joined by "-", without leading zeros. */
export function localDay(d: Date): string {
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
}

export const WAVE_DAY_KEY = 'tamboa-wave-day';
export const RECENT_MS = 3000;

export interface Finish {
  ok: boolean;
  secs: number;
  atMs: number;
}

export interface BondInputs {
  cards: number;
  name: string;
  enabled: string[];
  pendingUnlocks: string[];
  pendingItems: string[];
  lastNoticeAt: number;
  nowMs: number;
  firstOpenToday: boolean;
  napSinceMs: number;
  finish: Finish | null;
  slow: { secs: number; atMs: number } | null;
  hour: number;
  hoverMs: number;
  muted: boolean;
}

/** The sixteen fields of `bond_plan`'s ask; numbers are whole. */
export function bondAsk(x: BondInputs): Record<string, unknown> {
  const recentFinish = x.finish && x.nowMs - x.finish.atMs < RECENT_MS ? x.finish : null;
  const recentSlow = x.slow && x.nowMs - x.slow.atMs < RECENT_MS ? x.slow : null;
  const whole = (n: number) => Math.max(0, Math.floor(n));
  return {
    queueEmpty: x.cards === 0,
    name: x.name,
    enabled: x.enabled,
    pendingUnlocks: x.pendingUnlocks.map((id) => text(`unlock.${id}`)),
    pendingItems: x.pendingItems.map((id) => text(`item.${id}`)),
    lastNoticeAt: whole(x.lastNoticeAt),
    now: whole(x.nowMs / 1000),
    firstOpenToday: x.firstOpenToday,
    idleSecs: x.napSinceMs > 0 ? whole((x.nowMs - x.napSinceMs) / 1000) : 0,
    justFinished: recentFinish !== null,
    finishOk: recentFinish?.ok ?? false,
    finishSecs: whole(recentFinish?.secs ?? 0),
    answeredSecs: whole(recentSlow?.secs ?? 0),
    hour: whole(x.hour),
    hoverMs: whole(x.hoverMs),
    muted: x.muted
  };
}

export interface FinishTracker {
  /** Work start times, by session name. */
  starts: Map<string, number>;
  /** Last states, by id else name; finished with background is "background". */
  states: Map<string, string>;
}

export function newFinishTracker(): FinishTracker {
  return { starts: new Map(), states: new Map() };
}

const FINISHED = new Set(['done', 'error', 'limit']);

/** Updates the tracker with a new list; answers the finish it records. */
export function trackFinish(t: FinishTracker, sessions: readonly SessionView[], nowMs: number): Finish | null {
  let found: Finish | null = null;
  for (const s of sessions) {
    const state = trackedState(s);
    const before = t.states.get(sessionKey(s));
    if (STATES[s.state].group === 'working') {
      if (!t.starts.has(s.name)) t.starts.set(s.name, nowMs);
    } else if (state !== before && before !== undefined && FINISHED.has(state)) {
      const start = t.starts.get(s.name);
      found = { ok: state === 'done', secs: start === undefined ? 0 : (nowMs - start) / 1000, atMs: nowMs };
      t.starts.delete(s.name);
    } else if (s.state !== 'done') {
      t.starts.delete(s.name);
    }
  }
  t.states = new Map(sessions.map((s) => [sessionKey(s), trackedState(s)]));
  return found;
}

export interface DragArm {
  x: number;
  y: number;
  atMs: number;
}

export const DRAG_FAR_PX = 10;
export const DRAG_NEAR_PX = 4;
export const DRAG_NEAR_AFTER_MS = 250;

/** A move from the armed press that starts the drag. */
export function dragStarts(arm: DragArm, x: number, y: number, nowMs: number): boolean {
  const d = Math.hypot(x - arm.x, y - arm.y);
  return d >= DRAG_FAR_PX || (d >= DRAG_NEAR_PX && nowMs - arm.atMs >= DRAG_NEAR_AFTER_MS);
}

/** Presses on these start no drag; the compact pill and the desk pet do. */
export const NO_DRAG_SELECTOR = 'button:not(.pill):not(.desk-pet-button), a, input, textarea, select, [role="menuitem"], [role="menuitemcheckbox"], [role="option"]';

export type MenuAction = 'open-sessions' | 'hide-hour' | 'mute' | 'style' | 'settings' | 'quit';

export interface MenuItem {
  action: MenuAction;
  label: string;
  check?: boolean;
  danger?: boolean;
}

/** The six items, top to bottom. */
export function menuItems(desk: boolean, muted: boolean): MenuItem[] {
  return [
    { action: 'open-sessions', label: text('menu.openSessions') },
    { action: 'hide-hour', label: text('menu.hideHour') },
    { action: 'mute', label: text('menu.mute'), check: muted },
    { action: 'style', label: text(desk ? 'menu.toDorvel' : 'menu.toDesk') },
    { action: 'settings', label: text('menu.settings') },
    { action: 'quit', label: text('menu.quit'), danger: true }
  ];
}

export const HIDE_HOUR_MS = 3_600_000;

export interface DeskBubble {
  kind: 'usage' | 'needs' | 'error' | 'done' | 'agents';
  /** The agent whose logo leads the bubble, else empty. */
  logo: string;
  name: string;
  line: string;
}

export const DONE_BUBBLE_MS = 4000;

/** The desk pet's speech bubble: the first that applies, else none. */
export function deskBubble(x: {
  warning: { agent: string; name: string; text: string } | null;
  sessions: readonly SessionView[];
  cards: readonly { agentLabel: string }[];
  current: SessionView | undefined;
  summary: string;
  /** A session that became done under 4000 ms ago. */
  recentDone: SessionView | undefined;
  hovering: boolean;
}): DeskBubble | null {
  if (x.warning) return { kind: 'usage', logo: x.warning.agent, name: x.warning.name, line: x.warning.text };
  const waiting = x.sessions.filter((s) => STATES[s.state].group === 'needs');
  const requests = Math.max(waiting.length, x.cards.length);
  if (requests > 1) {
    return { kind: 'needs', logo: '', name: '', line: `${pluralText('summary.needs', requests)} · ${text('desk.tapToReview')}` };
  }
  if (requests === 1) {
    const s = waiting[0];
    const name = s ? s.name : (x.cards[0]?.agentLabel ?? '');
    return { kind: 'needs', logo: s ? (s.logo ?? s.name) : name, name, line: text('desk.needsYou') };
  }
  const failed = x.sessions.find((s) => s.state === 'error');
  if (failed) return { kind: 'error', logo: failed.logo ?? failed.name, name: failed.name, line: failed.detail || text('desk.stopped') };
  const done = x.recentDone;
  if (done) {
    const line = done.detail ? text('desk.doneDetail', { detail: done.detail }) : text('desk.done');
    return { kind: 'done', logo: done.logo ?? done.name, name: done.name, line };
  }
  if (x.hovering && x.sessions.length > 0) {
    const rest = x.summary || (x.current ? stateWord(x.current.state) : '');
    return { kind: 'agents', logo: '', name: '', line: `${pluralText('desk.agents', x.sessions.length)} · ${rest}` };
  }
  return null;
}
