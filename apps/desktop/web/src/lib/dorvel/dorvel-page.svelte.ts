// The Dorvel page's live state and its conversation with the native side:
// the mount sequence, the heartbeat, the events it listens to, its timers,
// the bounds and hit rectangles it asks for, the transitions between views,
// and the user's decisions and answers. A page in a mirror window shows
// the same and sends nothing that changes native state.
import { bag } from '../bag';
import { currentLanguage, text } from '../i18n/i18n';
import { invoke, listen } from '../shell/shell';
import {
  installUpdateNow,
  pendingUpdate,
  readStoredUpdate,
  receiveUpdateReady,
  updateLater,
  UPDATE_KEY,
  writeStoredUpdate,
  type UpdateEntry
} from '../shared/update';
import { effectiveEquipped, type Equipped } from '../shared/wardrobe';
import { isSpecies } from '../catalog/pet-kinds';
import {
  cueAllowed,
  defaultAlertSettings,
  FINISHED_NOTICE,
  minuteOfDay,
  NEEDS_YOU_NOTICE,
  newCardsStep,
  readAlertSettings,
  sessionChanges,
  sessionKey,
  sessionStates,
  trackedState,
  type AlertSettings,
  type CueName
} from './alerts';
import {
  bondAsk,
  dragStarts,
  enabledUnlocks,
  HIDE_HOUR_MS,
  localDay,
  momentAt,
  mood,
  napping,
  newFinishTracker,
  nextMoment,
  NO_DRAG_SELECTOR,
  NO_MOMENT,
  petNews,
  trackFinish,
  DONE_BUBBLE_MS,
  WAVE_DAY_KEY,
  type Baseline,
  type DragArm,
  type Finish,
  type MenuAction,
  type Moment,
  type MomentState,
  type Mood
} from './pet-rules';
import { mergeUsage, usageAgentName, warningText, WarningBoard, type UsageEntry, type UsageWarning } from './usage';
import {
  choiceAllowed,
  chooseOption,
  digitChoice,
  freshAnswer,
  isSlowAnswer,
  offeredChoices,
  questionsOf,
  readCards,
  submitAnswer,
  type AnswerSend,
  type Card,
  type Choice
} from './card-view';
import { describeTarget, pageErrorLine, rejectionLine } from './diagnostics';
import {
  autoOpen,
  collapse,
  frontCard,
  newCore,
  open,
  openList,
  openSessions,
  pointerStep,
  PREVIEW_VIEWS,
  selectSession,
  setCards,
  setFront,
  shownView,
  type PointerKind
} from './page-rules';
import { activeList, applyList, cueKey, demoRoster, followedIndex, labelMatches, summaryOf, type SessionView } from './session-view';
import {
  alertHeight,
  boundsRequest,
  compactWidth,
  deskPanelOpen,
  expandedHeight,
  geometry,
  hitRects,
  paintedOutline,
  menuSize,
  openFlag,
  placedSize,
  questionHeight,
  REVEAL_OUTER,
  TOOLTIP_EXTRA,
  transitionPath,
  type Cover,
  type DeskSize,
  type Geometry,
  type Rect,
  type Style,
  type View
} from './sizing';

export interface DorvelTimings {
  heartbeatMs: number;
  readyPauseMs: number;
  /** Tries at the first pause before the mount goes on without the bridge. */
  readyQuickTries: number;
  readyMaxPauseMs: number;
  sessionRefreshMs: number;
  settleMs: number;
  tickMs: number;
  hoverCollapseMs: number;
  /** From the face shown to its reveal done: the surface's grow and the fade. */
  faceRevealMs: number;
}

export const DEFAULT_TIMINGS: DorvelTimings = {
  heartbeatMs: 1000,
  readyPauseMs: 100,
  readyQuickTries: 50,
  readyMaxPauseMs: 5000,
  sessionRefreshMs: 30_000,
  settleMs: 2000,
  tickMs: 1000,
  hoverCollapseMs: 2000,
  faceRevealMs: 600
};

export interface DorvelPrefs {
  petLook: string;
  deskSide: 'left' | 'right';
  deskSize: DeskSize;
  deskBubbles: boolean;
  deskLights: boolean;
  floatDrag: boolean;
  attachedHover: boolean;
  attachedWidth: string;
  agentLights: boolean;
  muteShare: boolean;
}

const DEFAULT_PREFS: DorvelPrefs = {
  petLook: 'pet',
  deskSide: 'right',
  deskSize: 'medium',
  deskBubbles: true,
  deskLights: true,
  floatDrag: true,
  attachedHover: false,
  attachedWidth: 'compact',
  agentLights: true,
  muteShare: true
};

const STYLES: ReadonlySet<string> = new Set(['attached', 'floating', 'desk']);
const DESK_SIZES: ReadonlySet<string> = new Set(['small', 'medium', 'large']);

function readPrefs(view: unknown): { style: string; prefs: DorvelPrefs } {
  const v = bag(view);
  const d = bag(v.dorvel);
  const alerts = bag(v.alerts);
  const flag = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);
  return {
    style: typeof v.style === 'string' ? v.style : '',
    prefs: {
      petLook: typeof d.petLook === 'string' ? d.petLook : DEFAULT_PREFS.petLook,
      deskSide: d.deskSide === 'left' ? 'left' : 'right',
      deskSize: typeof d.deskSize === 'string' && DESK_SIZES.has(d.deskSize) ? (d.deskSize as DeskSize) : 'medium',
      deskBubbles: flag(d.deskBubbles, DEFAULT_PREFS.deskBubbles),
      deskLights: flag(d.deskLights, DEFAULT_PREFS.deskLights),
      floatDrag: flag(d.floatDrag, DEFAULT_PREFS.floatDrag),
      attachedHover: flag(d.attachedHover, DEFAULT_PREFS.attachedHover),
      attachedWidth: typeof d.attachedWidth === 'string' ? d.attachedWidth : DEFAULT_PREFS.attachedWidth,
      agentLights: flag(d.agentLights, DEFAULT_PREFS.agentLights),
      muteShare: flag(alerts.muteShare, DEFAULT_PREFS.muteShare)
    }
  };
}

function nowS(): number {
  return Date.now() / 1000;
}

const ignore = () => {};

export class DorvelPage {
  readonly mirror: boolean;
  readonly timings: DorvelTimings;

  core = $state(newCore());
  style = $state<Style>('attached');
  cover = $state<Cover>('show');
  relocating = $state(false);
  hiddenForHour = $state(false);
  revealed = $state(false);
  settled = $state(false);
  soundsArmed = false;
  prefs = $state<DorvelPrefs>({ ...DEFAULT_PREFS });
  previewStyle = '';
  preview = false;
  pet = $state<{ species: string; name: string }>({ species: 'clay', name: '' });
  cheer = $state(0);
  update = $state<UpdateEntry | undefined>(undefined);
  screenShared = false;

  answer = $state(freshAnswer());
  feedbackOpen = $state(false);
  feedbackText = $state('');
  tooltip = $state('');
  muted = $state(false);

  // Alerts: the person's settings, what the last lists held, when the
  // page was hidden (0 while it shows).
  alertSettings = $state<AlertSettings>(defaultAlertSettings());
  private seenCardIds = new Set<string>();
  private lastStates = new Map<string, string>();
  private hiddenAt = 0;

  // Usage limits and the warning on show.
  usage = $state<UsageEntry[]>([]);
  warning = $state<UsageWarning | null>(null);
  private warnings = new WarningBoard({
    now: () => Date.now(),
    later: (ms, fn) => void this.later(ms, fn),
    warnOn: () => this.alertSettings.alerts.usageWarn.on,
    showing: (w) => (this.warning = w),
    cue: () => this.playCue('usage-limit')
  });

  // The update notice's status line and its running install.
  updateStatus = $state('');
  installing = $state(false);

  // The pet: its look, its moment, and the bookkeeping the pet step sends.
  look = $state<Equipped>({});
  moment = $state<Moment>('none');
  private momentState: MomentState = NO_MOMENT;
  private momentSeq = 0;
  press = $state(0);
  hovering = $state(false);
  private hoverStart = 0;
  private hoverUsed = false;
  private finishes = newFinishTracker();
  private lastFinish: Finish | null = null;
  private slowAnswer: { secs: number; atMs: number } | null = null;
  private napSince = 0;
  private firstOpenToday = false;
  private lastNoticeAt = 0;
  private baseline: Baseline | null = null;
  private pendingNews: { unlocks: string[]; items: string[]; adopt: Baseline } | null = null;
  private enabled: string[] = [];
  private petBusy = false;
  private dragArm: DragArm | null = null;
  private dragSent = false;
  private doneAt = new Map<string, number>();
  /** Bumped to look at the "done" bubble again once it is over. */
  bubbleClock = $state(0);

  // Measured by the views.
  textWidth = $state(0);
  alertMeasured = $state(194);
  naturalHeight = $state(0);

  // What the surface looks like now.
  surface = $state<Geometry>({ w: 300, h: 40, r: 20, outerW: 328, outerH: 40 });
  painted = $state<View>('compact');
  faceShown = $state(true);
  faceWaiting = $state(false);
  visible = $state<{ w: number; h: number } | null>(null);

  private faceMode: View = 'compact';
  /** A close towards compact is running. */
  closing = $state(false);
  private lastKey = '';
  private lastCardId = '';
  private seq = 0;
  /** The transition number of a grow not painted yet, else 0. */
  private growing = 0;
  private closeTimer: ReturnType<typeof setTimeout> | undefined;
  private boundsTimer: ReturnType<typeof setTimeout> | undefined;
  private guardTimer: ReturnType<typeof setTimeout> | undefined;
  private frame = 0;

  private rawSessions: unknown = [];
  private answered = new Set<string>();
  private firstSeen = new Map<string, number>();
  private lastPaintAt = new Map<string, number>();
  private lastHits = '';
  // The native flag starts off, so only a change is sent.
  private lastTyping = false;
  private lastOpenFlag: boolean | null = null;
  private pointerInside = false;
  private ownPressAt = -Infinity;
  private ticks = 0;
  private stopped = false;
  private cleanups: (() => void)[] = [];
  private timers = new Set<ReturnType<typeof setTimeout>>();
  private intervals = new Set<ReturnType<typeof setInterval>>();
  private beats = new Map<number, (() => void)[]>();
  private hoverTimer: ReturnType<typeof setTimeout> | undefined;
  private paintTimer: ReturnType<typeof setTimeout> | undefined;
  private paintPending = '';
  private paintedCardId = '';

  constructor(options: { mirror?: boolean; timings?: Partial<DorvelTimings> } = {}) {
    this.mirror = options.mirror ?? false;
    this.timings = { ...DEFAULT_TIMINGS, ...options.timings };
  }

  // ---- derived values

  get shown(): View {
    return shownView(this.core);
  }

  get front(): Card | undefined {
    return frontCard(this.core);
  }

  get sessions(): SessionView[] {
    return this.core.sessions;
  }

  /** The compact view follows the busy session that matters most; the
   *  list keeps the one the user picked. */
  get currentSession(): SessionView | undefined {
    if (this.shown === 'compact') {
      const i = this.followed;
      if (i >= 0) return this.core.sessions[i];
    }
    return this.core.sessions[this.core.current];
  }

  // Worked out once a list: the views read them a dozen times a frame, and
  // with thousands of rows each read sorted the whole list again.
  active = $derived(activeList(this.core.sessions));
  summary = $derived(summaryOf(this.active));
  private followed = $derived(followedIndex(this.active));

  get floating(): boolean {
    return this.style === 'floating';
  }

  get unseenUpdate(): string {
    return this.update && !this.update.seenOnDorvel ? this.update.version : '';
  }

  get mood(): Mood {
    return mood({ view: this.shown, cheering: this.cheer > 0, cheerOn: this.alertSettings.finish.cheer, sessions: this.core.sessions });
  }

  /** The shown usage warning as the compact view and the desk bubble read it. */
  get warningView(): { agent: string; name: string; text: string; pct: number } | null {
    const w = this.warning;
    if (!w) return null;
    return { agent: w.agent, name: usageAgentName(w.agent), text: warningText(w, Date.now(), currentLanguage()), pct: w.pct };
  }

  /** A session that became done under 4000 ms ago, for the desk bubble. */
  get recentDone(): SessionView | undefined {
    void this.bubbleClock;
    const now = Date.now();
    return this.core.sessions.find((s) => s.state === 'done' && now - (this.doneAt.get(sessionKey(s)) ?? -Infinity) < DONE_BUBBLE_MS);
  }

  /** Avatars of the compact view: the first three busy ones and "+N". */
  get avatarCount(): number {
    const n = this.active.length;
    if (n < 2) return 0;
    return Math.min(3, n) + (n > 3 ? 1 : 0);
  }

  get target(): Geometry {
    const s = this.currentSession;
    const front = this.front;
    const qs = front && front.kind === 'question' ? questionsOf(front) : [];
    const q = qs[Math.min(this.answer.question, Math.max(0, qs.length - 1))];
    return geometry({
      view: this.shown,
      style: this.style,
      compactW: compactWidth({
        textWidth: this.textWidth,
        sessions: this.core.sessions.length,
        summary: !!this.summary,
        usageWarning: !!this.warning,
        state: s?.state,
        hasCue: !!s?.cue,
        avatars: this.avatarCount,
        style: this.style,
        wide: this.prefs.attachedWidth === 'wide',
        petHidden: this.prefs.petLook === 'off'
      }),
      expandedH: expandedHeight({
        style: this.style,
        sessions: this.core.sessions.length,
        updateShown: !!this.update,
        notes: this.update?.notes.length ?? 0,
        natural: this.naturalHeight
      }),
      alertH: alertHeight(this.alertMeasured),
      questionH: questionHeight(q?.options.length ?? 0, qs.length > 1),
      cover: this.cover,
      deskSize: this.prefs.deskSize
    });
  }

  get typing(): boolean {
    return this.shown === 'question' || (this.shown === 'alert' && this.feedbackOpen);
  }

  // ---- commands

  /** A command whose failure the page cannot act on; never in a mirror. */
  private fire(cmd: string, args?: Record<string, unknown>): void {
    if (this.mirror) return;
    invoke(cmd, args).catch(ignore);
  }

  log(line: string): void {
    this.fire('dorvel_log', { line });
  }

  // ---- timers that unmount clears

  private later(ms: number, fn: () => void): ReturnType<typeof setTimeout> {
    const t = setTimeout(() => {
      this.timers.delete(t);
      fn();
    }, ms);
    this.timers.add(t);
    return t;
  }

  private clearLater(t: ReturnType<typeof setTimeout> | undefined): void {
    if (t === undefined) return;
    clearTimeout(t);
    this.timers.delete(t);
  }

  private every(ms: number, fn: () => void): void {
    this.intervals.add(setInterval(fn, ms));
  }

  /** Every `ms` on a clock shared by the timers of that period: the
   *  heartbeat and the tick wake the page, and the program that answers
   *  them, once a second instead of twice. A later timer's first run comes
   *  with the clock's next beat. */
  private onBeat(ms: number, fn: () => void): void {
    const runs = this.beats.get(ms);
    if (runs) {
      runs.push(fn);
      return;
    }
    const mine = [fn];
    this.beats.set(ms, mine);
    this.every(ms, () => {
      for (const run of mine) run();
    });
  }

  private pause(ms: number): Promise<void> {
    return new Promise((resolve) => this.later(ms, resolve));
  }

  private on<T>(name: string, handler: (payload: T) => void): void {
    this.cleanups.push(listen<T>(name, handler));
  }

  private onWindow<K extends keyof WindowEventMap>(name: K, handler: (e: WindowEventMap[K]) => void, capture = false): void {
    window.addEventListener(name, handler, capture);
    this.cleanups.push(() => window.removeEventListener(name, handler, capture));
  }

  // ---- mount and unmount

  async mount(): Promise<void> {
    const t = this.timings;
    this.later(t.settleMs, () => (this.settled = true));
    this.sendOpenFlag();
    if (!this.mirror) {
      this.fire('page_ready', { page: 'dorvel' });
      await this.becomeReady();
      if (this.stopped) return;
      this.fire('dorvel_heartbeat');
      this.onBeat(t.heartbeatMs, () => {
        if (!this.hiddenForHour) this.fire('dorvel_heartbeat');
      });
    }
    this.reveal();

    const mode = await invoke<unknown>('preview_mode').catch(() => '');
    if (typeof mode === 'string' && PREVIEW_VIEWS.has(mode)) {
      this.core.forcedView = mode as View;
      this.preview = true;
    }
    const roster = await invoke<unknown>('preview_roster').catch(() => 0);
    if (this.stopped) return;
    if (typeof roster === 'number' && roster > 0) {
      this.core.sessions = demoRoster(Math.floor(roster), nowS());
    } else {
      this.receiveSessions(await invoke<unknown>('current_sessions').catch(() => []), true);
      if (this.stopped) return;
      this.on('sessions', (rows) => this.receiveSessions(rows, false));
      this.every(t.sessionRefreshMs, () => this.receiveSessions(this.rawSessions, false, true));
    }
    const style = await invoke<unknown>('preview_style').catch(() => '');
    if (typeof style === 'string' && STYLES.has(style)) this.previewStyle = style;
    await this.applySettings(true);
    if (this.stopped) return;

    this.firstOpenToday = this.readWaveDay() !== localDay(new Date());
    await this.loadPet();
    this.soundsArmed = true;

    this.on('permissions', (cards) => this.receiveCards(cards, false));
    this.on<unknown>('dorvel-decision', (outcome) => {
      if (outcome === 'allowed') this.cheerFor(2500);
      if (outcome === 'allowed' || outcome === 'denied') this.playCue(outcome);
    });
    this.on('dorvel-style', () => void this.applySettings(false));
    this.on('dorvel-cover', (c) => (this.cover = c === 'line' ? 'line' : 'show'));
    this.on('dorvel-summon', () => this.open());
    this.on<unknown>('dorvel-pointer', (kind) => {
      if (kind === 'primary' || kind === 'secondary' || kind === 'esc' || kind === 'outside') this.pointer(kind);
    });
    this.on('dorvel-relocate', (d) => (this.relocating = d === 'out'));
    this.on<unknown>('dorvel-pet', (p) => {
      const b = bag(p);
      this.pet = {
        species: isSpecies(b.species) ? b.species : this.pet.species,
        name: typeof b.name === 'string' ? b.name.trim() : this.pet.name
      };
      void this.loadPet();
    });
    this.installErrorHandlers();
    this.on('dorvel-rects-stale', () => {
      this.lastHits = '';
      requestAnimationFrame(() => this.sendHitRects());
    });
    this.update = await pendingUpdate();
    if (!this.mirror) {
      invoke<unknown>('update_take_announce').then((queued) => {
        if (queued === true) this.updateStatus = text('upd.queued');
      }, ignore);
    }
    this.on('update_ready', (p) => {
      const entry = receiveUpdateReady(p);
      if (entry) this.update = entry;
    });
    this.on('usage-update', (entry) => (this.usage = mergeUsage(this.usage, entry)));
    this.on('usage-warn', (w) => this.warnings.receive(w));
    invoke('usage_snapshot').then((list) => {
      if (Array.isArray(list)) this.usage = list.reduce<UsageEntry[]>((all, e) => mergeUsage(all, e), this.usage);
    }, ignore);
    this.onWindow('storage', (e) => {
      if (e.key === UPDATE_KEY) this.update = readStoredUpdate();
    });
    const visibility = () => (this.hiddenAt = document.hidden ? this.hiddenAt || Date.now() : 0);
    document.addEventListener('visibilitychange', visibility);
    this.cleanups.push(() => document.removeEventListener('visibilitychange', visibility));
    visibility();

    this.receiveCards(await invoke<unknown>('current_cards').catch(() => []), true);
    if (this.stopped) return;
    this.trackSessions();

    this.onBeat(t.tickMs, () => this.tick());
    void this.petStep();
  }

  /** `dorvel_ready` until it succeeds: quickly while the bridge starts,
   *  then with a growing pause in the background, so the page counts as
   *  live as soon as the bridge does. */
  private async becomeReady(): Promise<void> {
    const t = this.timings;
    const attempt = async () => {
      try {
        await invoke('dorvel_ready');
        return true;
      } catch {
        return false;
      }
    };
    for (let i = 0; i < t.readyQuickTries; i++) {
      if (this.stopped) return;
      if (await attempt()) return;
      if (i + 1 < t.readyQuickTries) await this.pause(t.readyPauseMs);
    }
    void (async () => {
      let wait = t.readyPauseMs;
      while (!this.stopped) {
        wait = Math.min(t.readyMaxPauseMs, wait * 2);
        await this.pause(wait);
        if (this.stopped || (await attempt())) return;
      }
    })();
  }

  private reveal(): void {
    const req = boundsRequest(REVEAL_OUTER.width, REVEAL_OUTER.height, false, false, this.boundsContext());
    this.visible = req.visible;
    this.logBounds(REVEAL_OUTER.width, REVEAL_OUTER.height, false);
    this.fire('set_dorvel_bounds', req.args);
    this.fire('reveal_dorvel');
    this.revealed = true;
  }

  unmount(): void {
    this.stopped = true;
    for (const c of this.cleanups.splice(0)) c();
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    for (const i of this.intervals) clearInterval(i);
    this.intervals.clear();
    this.beats.clear();
    this.clearLater(this.hoverTimer);
    cancelAnimationFrame(this.frame);
    this.fire('set_dorvel_typing', { typing: false });
    this.fire('dorvel_page_stopped');
  }

  private tick(): void {
    this.ticks += 1;
    const k = this.ticks;
    if (k % (this.mirror ? 120 : 30) === 0) void this.loadPet();
    if (this.prefs.muteShare) {
      if (k % 5 === 0) {
        invoke<unknown>('screen_shared').then(
          (v) => (this.screenShared = v === true),
          () => (this.screenShared = false)
        );
      }
    } else this.screenShared = false;
    void this.petStep();
  }

  /** `pet_screen`: the species, look and name; outside a mirror also the
   *  enabled unlocks and the news since the baseline. */
  private async loadPet(): Promise<void> {
    let p;
    try {
      p = bag(await invoke('pet_screen'));
    } catch {
      return; // The pet stays as it was.
    }
    const species = p.chosen !== false && isSpecies(p.species) ? p.species : this.pet.species;
    this.pet = { species, name: typeof p.name === 'string' ? p.name.trim() : '' };
    this.look = effectiveEquipped(p.account, new Date().getMonth() + 1);
    if (this.mirror) return;
    this.enabled = enabledUnlocks(p.account);
    const news = petNews(p.account, this.baseline ?? { level: 0, stamp: 0 });
    if (!this.baseline) this.baseline = news.adopt;
    else if (news.unlocks.length > 0 || news.items.length > 0) this.pendingNews = news;
    else {
      this.baseline = news.adopt;
      this.pendingNews = null;
    }
  }

  private readWaveDay(): string {
    try {
      return localStorage.getItem(WAVE_DAY_KEY) ?? '';
    } catch {
      return '';
    }
  }

  // ---- the pet's step, moments and hover

  /** One `bond_plan` at a time; its moment shows, its notice goes out. */
  private async petStep(): Promise<void> {
    if (this.mirror || this.petBusy || this.stopped) return;
    const now = Date.now();
    if (napping(this.core.sessions)) this.napSince ||= now;
    else this.napSince = 0;
    this.petBusy = true;
    try {
      const ask = bondAsk({
        cards: this.core.cards.length,
        name: this.pet.name,
        enabled: this.enabled,
        pendingUnlocks: this.pendingNews?.unlocks ?? [],
        pendingItems: this.pendingNews?.items ?? [],
        lastNoticeAt: this.lastNoticeAt,
        nowMs: now,
        firstOpenToday: this.firstOpenToday,
        napSinceMs: this.napSince,
        finish: this.lastFinish,
        slow: this.slowAnswer,
        hour: new Date(now).getHours(),
        hoverMs: this.hoverStart > 0 && !this.hoverUsed ? now - this.hoverStart : 0,
        muted: this.muted || !this.alertSettings.finish.doneSound
      });
      const plan = bag(await invoke('bond_plan', { ask }));
      if (this.stopped) return;
      const moment = plan.moment;
      if (moment === 'sparkle') {
        if (typeof plan.noticeAt === 'number') this.lastNoticeAt = plan.noticeAt;
        if (typeof plan.notice === 'string' && plan.notice !== '') this.notice(plan.notice);
        if (this.pendingNews) this.baseline = this.pendingNews.adopt;
        this.pendingNews = null;
      }
      if (this.firstOpenToday) {
        try {
          localStorage.setItem(WAVE_DAY_KEY, localDay(new Date()));
        } catch {
          // The wave may come again after a reload.
        }
        this.firstOpenToday = false;
      }
      if (moment === 'chirp') {
        this.playCue('chirp');
        this.lastFinish = null;
      } else if (moment === 'dance') this.lastFinish = null;
      else if (moment === 'stretch') this.slowAnswer = null;
      else if (moment === 'smile') this.hoverUsed = true;
      this.showMoment(moment);
    } catch {
      // The pet simply has no moment this time.
    } finally {
      this.petBusy = false;
    }
  }

  showMoment(name: unknown): void {
    const now = Date.now();
    const next = nextMoment(this.momentState, name, now);
    if (next === this.momentState) return;
    this.momentState = next;
    this.moment = momentAt(next, now);
    const mine = ++this.momentSeq;
    if (next.endsAt > 0) {
      this.later(next.endsAt - now, () => {
        if (mine === this.momentSeq) this.moment = momentAt(this.momentState, Date.now());
      });
    }
  }

  /** The pointer over the surface: it rests on the pet inside an element
   *  marked as the moving pet. */
  hoverAt(target: EventTarget | null): void {
    const onPet = !!(target as Element | null)?.closest?.('[data-pet]');
    if (onPet) {
      if (this.hoverStart === 0) this.hoverStart = Date.now();
    } else this.endHover();
    this.hovering = onPet;
  }

  endHover(): void {
    this.hoverStart = 0;
    this.hoverUsed = false;
    this.hovering = false;
  }

  // ---- dragging

  private draggable(): boolean {
    return this.style === 'desk' || (this.style === 'floating' && this.prefs.floatDrag);
  }

  /** A primary press that may become a drag of the window. */
  pressForDrag(e: PointerEvent, capture?: Element): void {
    if (e.button !== 0 || !this.draggable() || this.mirror) return;
    const target = e.target as Element | null;
    if (target?.closest?.(NO_DRAG_SELECTOR)) return;
    this.dragArm = { x: e.screenX, y: e.screenY, atMs: Date.now() };
    this.dragSent = false;
    if (capture && 'setPointerCapture' in capture) {
      try {
        capture.setPointerCapture(e.pointerId);
      } catch {
        // A pointer that is gone already disarms on its own.
      }
    }
  }

  moveForDrag(e: PointerEvent): void {
    const arm = this.dragArm;
    if (!arm) return;
    if ((e.buttons & 1) === 0) {
      this.dragArm = null;
      return;
    }
    if (!dragStarts(arm, e.screenX, e.screenY, Date.now())) return;
    this.dragArm = null;
    this.dragSent = true;
    this.fire('desk_drag');
  }

  endDrag(): void {
    this.dragArm = null;
  }

  /** A click that ends a drag is not a click on the pet. */
  takeDragClick(): boolean {
    const sent = this.dragSent;
    this.dragSent = false;
    return sent;
  }

  /** The desk pet's click: a pulse, then the page opens or collapses. */
  clickPet(): void {
    if (this.takeDragClick()) return;
    this.press += 1;
    const mine = this.press;
    this.later(360, () => {
      if (this.press === mine) this.press = 0;
    });
    if (this.shown === 'compact') this.open();
    else this.collapse();
  }

  // ---- the menu

  openMenu(e: MouseEvent): void {
    const el = e.target as HTMLElement | null;
    if (el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA')) return;
    e.preventDefault();
    this.core.menuOpen = true;
  }

  closeMenu(): void {
    this.core.menuOpen = false;
  }

  menuAction(action: MenuAction): void {
    switch (action) {
      case 'open-sessions':
        this.follow();
        openSessions(this.core);
        return;
      case 'hide-hour':
        void this.hideForHour();
        return;
      case 'mute':
        this.muted = !this.muted;
        return;
      case 'style':
        this.closeMenu();
        this.fire('set_dorvel_style', { style: this.style === 'desk' ? 'attached' : 'desk' });
        return;
      case 'settings':
        this.closeMenu();
        this.fire('open_settings');
        return;
      case 'quit':
        this.fire('quit_app');
        return;
    }
  }

  /** Heartbeats stop while hidden; the hour's end shows the window again. */
  async hideForHour(): Promise<void> {
    this.closeMenu();
    if (this.mirror) return;
    this.hiddenForHour = true;
    try {
      await invoke('hide_dorvel_for_hour');
    } catch {
      this.hiddenForHour = false;
      return;
    }
    this.hiddenAt ||= Date.now();
    this.later(HIDE_HOUR_MS, () => {
      this.hiddenForHour = false;
      if (!document.hidden) this.hiddenAt = 0;
      this.fire('show_dorvel_again');
    });
  }

  // ---- sounds and notices

  private hidden(): boolean {
    return this.hiddenForHour || (typeof document !== 'undefined' && document.hidden);
  }

  playCue(name: CueName): void {
    const ctx = {
      mirror: this.mirror,
      muted: this.muted,
      preview: this.preview,
      armed: this.soundsArmed,
      settings: this.alertSettings,
      minuteOfDay: minuteOfDay(new Date()),
      screenShared: this.screenShared
    };
    if (!cueAllowed(name, ctx)) return;
    const { volume, soundPack } = this.alertSettings.alerts;
    this.fire('play_minimal', { name, volume, pack: soundPack });
  }

  private notice(line: string): void {
    this.fire('bond_notice', { text: line });
  }

  /** The session-change cues against the last states; only once armed. */
  private trackSessions(): void {
    if (!this.soundsArmed) return;
    const hiddenFor = this.hiddenAt > 0 ? Date.now() - this.hiddenAt : 0;
    for (const change of sessionChanges(this.lastStates, this.core.sessions, {
      mirror: this.mirror,
      settings: this.alertSettings,
      hiddenForMs: hiddenFor
    })) {
      if (change.notifyFirst) this.notice(FINISHED_NOTICE);
      this.playCue(change.cue);
    }
    this.lastStates = sessionStates(this.core.sessions);
  }

  /** The finish record and the desk bubble's "done" time of each list. */
  private trackFinishes(sessions: SessionView[]): void {
    const now = Date.now();
    let finished = false;
    for (const s of sessions) {
      const key = sessionKey(s);
      const before = this.finishes.states.get(key);
      if (trackedState(s) === 'done' && before !== undefined && before !== 'done') {
        this.doneAt.set(key, now);
        finished = true;
      }
    }
    const finish = trackFinish(this.finishes, sessions, now);
    if (finish) this.lastFinish = finish;
    // The desk bubble looks again once a new finish is old enough to go;
    // a list without one has nothing to expire (a clock per list made every
    // list cost a second pass over all rows later).
    if (finished) this.later(DONE_BUBBLE_MS + 100, () => (this.bubbleClock += 1));
  }

  // ---- the update notice

  /** The expanded view painted an unseen notice. */
  markUpdateSeen(): void {
    const u = this.update;
    if (!u || u.seenOnDorvel) return;
    const seen = { ...u, seenOnDorvel: true };
    writeStoredUpdate(seen);
    this.update = seen;
  }

  async restartNow(): Promise<void> {
    if (this.installing || this.mirror) return;
    this.installing = true;
    try {
      const outcome = await installUpdateNow();
      if (outcome === 'next-start') this.updateStatus = text('upd.queued');
      else if (outcome !== 'restarting') this.updateStatus = text('upd.waitCard');
    } finally {
      this.installing = false;
    }
  }

  async putUpdateOff(): Promise<void> {
    if (this.installing || this.mirror) return;
    await updateLater();
    this.updateStatus = text('upd.queuedLater');
  }

  private cheerFor(ms: number): void {
    this.cheer += 1;
    const mine = this.cheer;
    this.later(ms, () => {
      if (this.cheer === mine) this.cheer = 0;
    });
  }

  private async applySettings(first: boolean): Promise<void> {
    try {
      const view = await invoke('settings_view');
      const { style, prefs } = readPrefs(view);
      this.prefs = prefs;
      this.alertSettings = readAlertSettings(view);
      const chosen = this.previewStyle || style;
      if (STYLES.has(chosen)) this.style = chosen as Style;
    } catch {
      if (!this.previewStyle && this.style === 'floating') this.style = 'attached';
      if (this.previewStyle) this.style = this.previewStyle as Style;
    }
    if (first) this.settled = true;
  }

  // ---- sessions and cards

  receiveSessions(rows: unknown, initial: boolean, refresh = false): void {
    this.rawSessions = rows;
    const before = new Map(this.core.sessions.map((s) => [s.id, s.atMs]));
    const sessions = applyList(rows, nowS(), this.answered);
    this.core.sessions = sessions;
    if (this.core.current >= sessions.length) this.core.current = 0;
    autoOpen(this.core, this.preview);
    if (!refresh) {
      this.paintLines(sessions, before);
      this.trackFinishes(sessions);
      if (!initial) this.trackSessions();
    }
  }

  private paintLines(sessions: SessionView[], before: Map<string, number>): void {
    if (this.mirror) return;
    const changed = sessions.filter((s) => s.atMs > 0 && before.get(s.id) !== s.atMs && this.lastPaintAt.get(s.id) !== s.atMs);
    if (changed.length === 0) return;
    requestAnimationFrame(() => {
      const at = Date.now();
      for (const s of changed) {
        this.lastPaintAt.set(s.id, s.atMs);
        this.log(`live-paint agent=${s.agent || 'none'} state=${s.state} lag_ms=${Math.round(at - s.atMs)}`);
      }
    });
  }

  receiveCards(payload: unknown, initial: boolean): void {
    const cards = readCards(payload);
    const now = Date.now();
    const listed = new Set(cards.map((c) => c.id));
    for (const id of [...this.firstSeen.keys()]) if (!listed.has(id)) this.firstSeen.delete(id);
    for (const c of cards) if (!this.firstSeen.has(c.id)) this.firstSeen.set(c.id, now);
    setCards(this.core, cards);
    const step = newCardsStep(this.seenCardIds, cards, {
      armed: this.soundsArmed,
      mirror: this.mirror,
      needsNotify: this.alertSettings.alerts.needsNotify,
      hidden: this.hidden()
    });
    this.seenCardIds = step.ids;
    if (step.notify) this.notice(NEEDS_YOU_NOTICE);
    if (step.cue) this.playCue(step.cue);
  }

  /** Runs when the front card's id changes: its answers start afresh, and
   *  the card is reported painted once its face shows. */
  frontChanged(id: string): void {
    this.answer = freshAnswer();
    this.feedbackOpen = false;
    this.feedbackText = '';
    this.faceChanged();
  }

  /** Reports the front card painted once its view is painted, its face
   *  shown and the reveal has run its course: a card is never decided
   *  before it can be read. Runs on every change of view, face or card. */
  faceChanged(): void {
    const card = this.front;
    const view = card ? (card.kind === 'question' ? 'question' : 'alert') : '';
    const ready = !!card && card.id !== this.paintedCardId && this.painted === view && this.faceShown;
    const key = ready && card ? card.id : '';
    if (key === this.paintPending) return;
    this.clearLater(this.paintTimer);
    this.paintTimer = undefined;
    this.paintPending = key;
    if (!card || !ready) return;
    const choices = offeredChoices(card);
    this.paintTimer = this.later(this.timings.faceRevealMs, () => {
      this.paintTimer = undefined;
      // On a busy machine the grow can still be running: wait for its end.
      void this.settledSurface().then(() => {
        if (this.paintPending !== card.id || this.stopped) return;
        this.paintPending = '';
        this.paintedCardId = card.id;
        this.fire('mark_card_painted', { id: card.id, choices });
      });
    });
  }

  /** Resolves once the surface and its face run no transition. */
  private settledSurface(): Promise<unknown> {
    if (typeof document === 'undefined') return Promise.resolve();
    const running = [...document.querySelectorAll('.dorvel-surface, .face')].flatMap((el) => el.getAnimations?.() ?? []);
    return Promise.all(running.map((a) => a.finished.catch(ignore)));
  }

  // ---- user actions

  open(): void {
    this.follow();
    open(this.core);
  }

  /** Leaving the compact view keeps the session it followed as current. */
  private follow(): void {
    if (this.shown !== 'compact') return;
    const i = this.followed;
    if (i >= 0) this.core.current = i;
  }

  openList(): void {
    this.follow();
    openList(this.core);
  }

  collapse(): void {
    this.log(collapse(this.core));
  }

  select(index: number): void {
    selectSession(this.core, index);
  }

  bringToFront(id: string): void {
    setFront(this.core, id);
  }

  nextCard(): void {
    const cards = this.core.cards;
    if (cards.length < 2) return;
    const at = cards.findIndex((c) => c.id === this.front?.id);
    setFront(this.core, cards[(at + 1) % cards.length].id);
  }

  decide(choice: Choice): void {
    const card = this.front;
    if (this.mirror || !card || !choiceAllowed(card, choice)) return;
    this.noteSlow(card.id);
    invoke('decide', { id: card.id, choice }).catch(ignore);
  }

  sendFeedback(): void {
    const card = this.front;
    const message = this.feedbackText.trim();
    if (this.mirror || !card || !message || !choiceAllowed(card, 'deny')) return;
    invoke('decide', { id: card.id, choice: 'deny', message }).catch(ignore);
    this.feedbackOpen = false;
    this.feedbackText = '';
  }

  choose(index: number): void {
    const card = this.front;
    if (!card) return;
    const send = chooseOption(card, this.answer, index);
    if (send) this.sendAnswer(send);
  }

  submit(): void {
    const card = this.front;
    if (!card || this.answer.sending) return;
    const send = submitAnswer(card, this.answer);
    if (send) this.sendAnswer(send);
  }

  private sendAnswer(send: AnswerSend): void {
    if (this.mirror || this.answer.sending) return;
    const state = this.answer;
    state.sending = true;
    invoke('answer_question', { ...send }).then(
      () => {
        state.sending = false;
        this.noteSlow(send.id);
      },
      () => (state.sending = false)
    );
  }

  private noteSlow(id: string): void {
    const seen = this.firstSeen.get(id);
    const now = Date.now();
    if (isSlowAnswer(seen, now)) this.slowAnswer = { secs: (now - (seen ?? now)) / 1000, atMs: now };
  }

  /** The page's own keys, only in the question view. */
  key(e: KeyboardEvent): void {
    const card = this.front;
    if (this.shown !== 'question' || !card || e.metaKey || e.ctrlKey || e.altKey) return;
    const el = e.target as HTMLElement | null;
    const inField = !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA');
    const several = questionsOf(card).length > 1;
    if (e.key === 'Enter') {
      if (inField || several) {
        e.preventDefault();
        this.submit();
      }
      return;
    }
    if (inField || e.key === 'Escape') return;
    const qs = questionsOf(card);
    const n = qs[Math.min(this.answer.question, qs.length - 1)].options.length;
    const pick = digitChoice(e.key, n);
    if (pick >= 0) {
      e.preventDefault();
      this.choose(pick);
    }
  }

  // ---- pointer

  enter(): void {
    this.pointerInside = true;
    this.clearLater(this.hoverTimer);
    if (this.style === 'attached' && this.prefs.attachedHover && this.shown === 'compact' && !this.core.menuOpen) this.open();
  }

  leave(): void {
    this.tooltip = '';
    if (!this.pointerInside || this.shown !== 'expanded') return;
    this.clearLater(this.hoverTimer);
    this.hoverTimer = this.later(this.timings.hoverCollapseMs, () => {
      if (this.shown === 'expanded') this.collapse();
    });
  }

  pointer(kind: PointerKind): void {
    this.follow();
    const el = document.activeElement;
    const line = pointerStep(this.core, kind, {
      sinceOwnPress: performance.now() - this.ownPressAt,
      textFocused: !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA')
    });
    if (line) this.log(line);
  }

  private installErrorHandlers(): void {
    this.onWindow(
      'pointerdown',
      (e) => {
        this.ownPressAt = performance.now();
        this.log(`pointerdown x=${Math.round(e.clientX)} y=${Math.round(e.clientY)} view=${this.shown} target=${describeTarget(e.target)}`);
      },
      true
    );
    this.onWindow('click', (e) => this.log(`click view=${this.shown} target=${describeTarget(e.target)}`), true);
    this.onWindow('error', (e) => this.log(pageErrorLine(e.error, e.message, e.lineno, e.colno)));
    this.onWindow('unhandledrejection', (e) => this.log(rejectionLine(e.reason)));
  }

  // ---- jumping

  /** Forgets the record's cue, as the user goes to answer it there. */
  forgetCue(s: SessionView): void {
    if (!s.cue) return;
    this.answered.add(cueKey(s));
    this.receiveSessions(this.rawSessions, false, true);
  }

  /** Brings the user to the record's terminal pane or window; the answer
   *  shows in the tooltip line. */
  async jump(s: SessionView): Promise<void> {
    this.forgetCue(s);
    if (this.mirror) return;
    let answer: string;
    try {
      const got = await invoke<unknown>('jump_to_session', { agent: s.name, title: s.title, project: s.project, sessionId: s.id });
      answer = typeof got === 'string' ? got : text('dorvel.noWindow');
    } catch {
      answer = text('dorvel.noWindow');
    }
    this.tooltip = answer;
  }

  /** The card's agent answers in its own window: its session, else the
   *  agent's best window. */
  jumpForCard(card: Card): Promise<void> {
    if (this.mirror) return Promise.resolve();
    const s = this.core.sessions.find((row) => labelMatches(card.agentLabel, row));
    if (s) return this.jump(s);
    const answer = invoke<unknown>('jump_to_session', { agent: card.agentLabel, title: '', project: card.project }).then(
      (got) => (typeof got === 'string' ? got : text('dorvel.noWindow')),
      () => text('dorvel.noWindow')
    );
    return answer.then((t) => {
      this.tooltip = t;
    });
  }

  // ---- sizes, bounds and transitions

  private boundsContext() {
    return { style: this.style, shownView: this.shown, menuOpen: this.core.menuOpen, deskSize: this.prefs.deskSize };
  }

  private logBounds(w: number, h: number, desk: boolean): void {
    this.log(
      `bounds-req view=${this.shown} paint=${this.painted} ${Math.round(w)}x${Math.round(h)} desk=${desk} nat=${Math.round(this.naturalHeight)} rows=${this.core.sessions.length}`
    );
  }

  private request(w: number, h: number, desk: boolean): Promise<unknown> {
    this.logBounds(w, h, desk);
    const req = boundsRequest(w, h, this.floating, desk, this.boundsContext());
    this.visible = req.visible;
    if (this.mirror) return Promise.resolve();
    return invoke('set_dorvel_bounds', req.args).catch(ignore);
  }

  /** Places the window for what is on screen, the menu and tooltip included. */
  place(): Promise<unknown> {
    const g = this.target;
    const ctx = this.boundsContext();
    if (this.core.menuOpen) {
      if (ctx.style === 'desk' && ctx.shownView === 'compact') return this.request(0, 0, false);
      const m = menuSize(g);
      return this.request(m.w, m.h, false);
    }
    const size = placedSize(g, ctx);
    const tip = this.tooltip && !this.closing && this.painted === this.shown ? TOOLTIP_EXTRA : 0;
    return this.request(size.w, size.h + tip, size.desk);
  }

  /** The menu opened or closed, or a tooltip line came or went. A
   *  tooltip waits while a close runs or another view is still painted. */
  overlayChanged(menuChanged: boolean): void {
    if (!this.revealed) return;
    if (!menuChanged && (this.closing || this.painted !== this.shown)) return;
    void this.place();
  }

  private reducedMotion(): boolean {
    return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
  }

  private armGuard(view: View): void {
    this.clearLater(this.guardTimer);
    this.guardTimer = this.later(1200, () => {
      if (this.faceShown) return;
      this.log(`face-guard reveal target=${view} paint=${this.painted} faceMode=${this.faceMode}`);
      this.painted = view;
      this.faceShown = true;
      this.faceWaiting = false;
    });
  }

  private nextFrame(fn: () => void): void {
    cancelAnimationFrame(this.frame);
    this.frame = requestAnimationFrame(fn);
  }

  private setSurface(g: Geometry, view: View): void {
    this.surface = g;
    this.faceMode = view;
  }

  /** Moves the surface to the shown view; runs on every change of it. */
  transition(): void {
    const view = this.shown;
    const g = this.target;
    const card = this.front?.id ?? '';
    if (!this.revealed) {
      this.setSurface(g, view);
      this.painted = view;
      return;
    }
    const key = `${view}|${g.outerW}x${g.outerH}|${card}`;
    if (key === this.lastKey) {
      if (!this.closing) void this.place();
      return;
    }
    const s = this.surface;
    const sameSize = Math.abs(s.outerW - g.outerW) < 0.5 && Math.abs(s.outerH - g.outerH) < 0.5 && Math.abs(s.r - g.r) < 0.5;
    // While a grow waits to paint, the surface still shows the old face:
    // keeping it would let the grow paint over the newer view.
    if (view === this.faceMode && sameSize && card === this.lastCardId && this.growing === 0) {
      this.lastKey = key;
      this.surface = g;
      if (!this.closing) void this.place();
      return;
    }
    if (this.closing && view === 'compact' && this.boundsTimer !== undefined && this.timers.has(this.boundsTimer)) {
      this.lastKey = key;
      this.setSurface(g, view);
      this.clearLater(this.boundsTimer);
      this.boundsTimer = this.later(600, () => this.endClose());
      this.armGuard(view);
      return;
    }
    this.clearLater(this.closeTimer);
    this.clearLater(this.boundsTimer);
    cancelAnimationFrame(this.frame);
    this.closing = false;
    this.armGuard(view);
    const path = this.reducedMotion()
      ? 'same'
      : transitionPath({
          style: this.style,
          fromView: this.faceMode,
          toView: view,
          from: { w: s.outerW, h: s.outerH },
          to: { w: g.outerW, h: g.outerH },
          cardChanged: card !== this.lastCardId
        });
    this.log(
      `animate path=${path} view=${view} paint=${this.painted} faceMode=${this.faceMode} faceShown=${this.faceShown} target=${view} ${g.outerW}x${g.outerH} hidden=${document.hidden}`
    );
    this.lastKey = key;
    this.lastCardId = card;
    const mine = ++this.seq;
    const showNext = () => this.nextFrame(() => {
      this.faceShown = true;
      this.faceWaiting = false;
    });
    switch (path) {
      case 'grow': {
        this.growing = mine;
        const answered = this.place();
        void Promise.race([answered, this.pause(120)])
          .then(() => Promise.race([new Promise((r) => requestAnimationFrame(r)), this.pause(48)]))
          .then(() => {
            if (this.growing === mine) this.growing = 0;
            if (mine !== this.seq || this.stopped) return;
            this.setSurface(g, view);
            this.painted = view;
            this.faceShown = false;
            this.faceWaiting = true;
            showNext();
          });
        break;
      }
      case 'close':
        this.closing = true;
        this.setSurface(g, view);
        this.faceShown = false;
        this.closeTimer = this.later(280, () => {
          this.painted = 'compact';
          this.faceShown = true;
        });
        this.boundsTimer = this.later(600, () => this.endClose());
        break;
      case 'open':
        this.setSurface(g, view);
        this.painted = view;
        this.faceShown = false;
        this.faceWaiting = true;
        showNext();
        void this.place();
        break;
      case 'cross':
        this.setSurface(g, view);
        this.painted = view;
        this.faceShown = false;
        this.later(150, () => {
          if (mine === this.seq) this.faceShown = true;
        });
        void this.place();
        break;
      default:
        this.setSurface(g, view);
        this.painted = view;
        this.faceShown = true;
        this.faceWaiting = false;
        void this.place();
    }
  }

  private endClose(): void {
    this.closing = false;
    void this.place();
  }

  /** Sends the typing flag and the open flag when they change. */
  sendTyping(): void {
    if (!this.revealed) return;
    const typing = this.typing;
    if (typing === this.lastTyping) return;
    this.lastTyping = typing;
    this.fire('set_dorvel_typing', { typing });
  }

  sendOpenFlag(): void {
    const flag = openFlag(this.shown, this.cover);
    if (flag === this.lastOpenFlag) return;
    this.lastOpenFlag = flag;
    this.fire('set_dorvel_open', { open: flag });
  }

  /** Boxes of the desk pet's parts and of the open desk panel, measured
   *  by the page's view. */
  measureDesk: () => { parts: Rect[]; panel: Rect[] } = () => ({ parts: [], panel: [] });

  /** The hit rectangles, sent when they differ from the last ones. */
  sendHitRects(): void {
    if (!this.revealed || this.mirror) return;
    const { parts: deskParts, panel: deskPanelParts } = this.measureDesk();
    const rects = hitRects({
      style: this.style,
      paintedView: this.painted,
      menuOpen: this.core.menuOpen,
      cover: this.cover,
      visible: this.visible,
      deskPanel: deskPanelOpen(this.style, this.shown, this.cover),
      deskParts,
      deskPanelParts
    });
    // The outline goes with the surface's own rectangle only: with the
    // menu open or the cover up the whole window takes the pointer.
    const surfaceHit = rects.length === 1 && this.style !== 'desk' && !this.core.menuOpen;
    const outline = surfaceHit ? paintedOutline(this.style, this.surface) : [];
    const textOut = JSON.stringify([rects, outline]);
    if (textOut === this.lastHits) return;
    this.lastHits = textOut;
    this.fire('set_hit_rects', outline.length > 0 ? { rects, outline } : { rects });
  }
}
