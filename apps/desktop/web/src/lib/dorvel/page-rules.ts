// The Dorvel page's state machine of views: which view shows, and how
// opening, collapsing, the pointer and new sessions move between them.
// The functions change a plain state object, which the page keeps
// reactive and the tests keep plain.
import type { Card } from './card-view';
import type { SessionView } from './session-view';
import { activeList, cueKey, labelMatches } from './session-view';
import type { View } from './sizing';

export type BaseView = 'compact' | 'expanded';

export interface PageCore {
  cards: Card[];
  frontId: string;
  setAside: boolean;
  sessions: SessionView[];
  current: number;
  baseView: BaseView;
  forcedView: View | '';
  menuOpen: boolean;
  /** The waiting session last opened automatically. */
  lastAutoOpened: string;
  /** Cue keys that opened the page once already. */
  seenCues: Set<string>;
}

export function newCore(): PageCore {
  return {
    cards: [],
    frontId: '',
    setAside: false,
    sessions: [],
    current: 0,
    baseView: 'compact',
    forcedView: '',
    menuOpen: false,
    lastAutoOpened: '',
    seenCues: new Set()
  };
}

export const PREVIEW_VIEWS: ReadonlySet<string> = new Set(['compact', 'expanded', 'alert', 'question', 'plan']);

export function frontCard(core: PageCore): Card | undefined {
  return core.cards.find((c) => c.id === core.frontId) ?? core.cards[0];
}

export function shownView(core: PageCore): View {
  if (core.forcedView) return core.forcedView;
  const front = frontCard(core);
  if (front && !core.setAside) return front.kind === 'question' ? 'question' : 'alert';
  return core.baseView;
}

/** A new list of cards; a new front card comes out of the aside. */
export function setCards(core: PageCore, cards: Card[]): void {
  const before = frontCard(core)?.id ?? '';
  core.cards = cards;
  const after = frontCard(core)?.id ?? '';
  if (after !== before) core.setAside = false;
}

export function setFront(core: PageCore, id: string): void {
  const before = frontCard(core)?.id ?? '';
  core.frontId = id;
  if ((frontCard(core)?.id ?? '') !== before) core.setAside = false;
}

export function open(core: PageCore): void {
  core.forcedView = '';
  core.menuOpen = false;
  if (core.cards.length > 0) {
    const keep = core.cards.some((c) => c.id === core.frontId);
    if (!keep) core.frontId = core.cards[0].id;
    core.setAside = false;
  } else {
    core.baseView = 'expanded';
  }
}

export function openList(core: PageCore): void {
  core.forcedView = '';
  core.menuOpen = false;
  if (frontCard(core) && core.setAside) {
    core.setAside = false;
    return;
  }
  core.baseView = 'expanded';
}

export function openSessions(core: PageCore): void {
  core.forcedView = '';
  core.menuOpen = false;
  core.baseView = 'expanded';
  if (frontCard(core)) core.setAside = true;
}

/** Collapses and answers the diagnostic line. */
export function collapse(core: PageCore): string {
  const line = `collapse from=${shownView(core)}`;
  core.forcedView = '';
  core.baseView = 'compact';
  if (frontCard(core)) core.setAside = true;
  return line;
}

/** New sessions may open the compact page: a session that waits, or a
 *  question or plan cue never seen. Never in preview mode. */
export function autoOpen(core: PageCore, preview: boolean): void {
  if (preview || shownView(core) !== 'compact') return;
  const active = activeList(core.sessions);
  const waiting = active.find((e) => e.session.state === 'waiting' && e.session.name !== core.lastAutoOpened);
  if (waiting) {
    core.current = waiting.index;
    core.lastAutoOpened = waiting.session.name;
    core.baseView = 'expanded';
    return;
  }
  for (const e of active) {
    const cue = e.session.cue;
    if (!cue || (cue.kind !== 'question' && cue.kind !== 'plan')) continue;
    const key = cueKey(e.session);
    if (core.seenCues.has(key)) continue;
    core.seenCues.add(key);
    core.current = e.index;
    core.baseView = 'expanded';
    return;
  }
}

/** Selecting a session row; a waiting one brings its card to the front. */
export function selectSession(core: PageCore, index: number): void {
  const s = core.sessions[index];
  if (!s) return;
  core.current = index;
  if (s.state !== 'waiting') return;
  const card = core.cards.find((c) => labelMatches(c.agentLabel, s));
  if (card) {
    setFront(core, card.id);
    core.setAside = false;
  }
}

export type PointerKind = 'primary' | 'secondary' | 'esc' | 'outside';

/** A click the page saw itself this recently owns the native press. */
export const OWN_PRESS_MS = 600;

export interface PointerContext {
  /** Milliseconds since the page's own last press; Infinity for none. */
  sinceOwnPress: number;
  textFocused: boolean;
}

/** What a native pointer report does; answers a diagnostic line when it
 *  collapsed. */
export function pointerStep(core: PageCore, kind: PointerKind, ctx: PointerContext): string | null {
  const view = shownView(core);
  switch (kind) {
    case 'primary':
      if (ctx.sinceOwnPress < OWN_PRESS_MS || view !== 'compact' || ctx.textFocused) return null;
      open(core);
      return null;
    case 'secondary':
      core.menuOpen = true;
      return null;
    case 'esc':
      if (core.menuOpen) {
        core.menuOpen = false;
        return null;
      }
      return view === 'compact' ? null : collapse(core);
    case 'outside':
      return view === 'expanded' ? collapse(core) : null;
  }
}
