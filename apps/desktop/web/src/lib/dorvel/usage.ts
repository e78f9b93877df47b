// The agents' usage limits on the Dorvel page: the usage list kept from
// `usage_snapshot` and `usage-update`, the chips of the expanded header,
// their colours and reset times, and the queue of usage warnings.
import { bag } from '../bag';
import { text } from '../i18n/i18n';

export type WindowKind = '5h' | 'week';

export interface UsageWindow {
  kind: WindowKind;
  pct: number;
  resetsAt: number;
}

/** `windows` is null for an agent whose usage is unknown. */
export interface UsageEntry {
  agent: string;
  windows: UsageWindow[] | null;
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isKind = (v: unknown): v is WindowKind => v === '5h' || v === 'week';
const clampPct = (v: number) => Math.min(100, Math.max(0, Math.round(v)));

export function readUsageEntry(value: unknown): UsageEntry | null {
  const v = bag(value);
  if (typeof v.agent !== 'string' || v.agent === '') return null;
  const windows: UsageWindow[] = [];
  if (v.unknown !== true && Array.isArray(v.windows)) {
    for (const w of v.windows.map(bag)) {
      if (!isKind(w.kind) || !finite(w.pct) || !finite(w.resetsAt)) continue;
      windows.push({ kind: w.kind, pct: clampPct(w.pct), resetsAt: w.resetsAt });
    }
  }
  return { agent: v.agent, windows: windows.length > 0 ? windows : null };
}

/** The list with `value`'s agent replaced, sorted by agent id. */
export function mergeUsage(list: readonly UsageEntry[], value: unknown): UsageEntry[] {
  const entry = readUsageEntry(value);
  if (!entry) return [...list];
  return [...list.filter((e) => e.agent !== entry.agent), entry].sort((a, b) => (a.agent < b.agent ? -1 : a.agent > b.agent ? 1 : 0));
}

export function usageColour(pct: number): string {
  return pct >= 90 ? '#FF6B5B' : pct >= 75 ? '#FF9F0A' : '#30D158';
}

const AGENT_NAMES: Readonly<Record<string, string>> = { codex: 'Codex', 'claude-code': 'Claude Code' };

export function usageAgentName(agent: string): string {
  return AGENT_NAMES[agent] ?? agent;
}

/** Within a day the local time, else the weekday; UTC HH:MM when the
 *  language cannot format. */
export function resetText(resetsAt: number, nowMs: number, language: string): string {
  const at = new Date(resetsAt * 1000);
  try {
    if (resetsAt * 1000 - nowMs < 24 * 3600 * 1000) {
      return new Intl.DateTimeFormat(language, { hour: '2-digit', minute: '2-digit' }).format(at);
    }
    return new Intl.DateTimeFormat(language, { weekday: 'short' }).format(at);
  } catch {
    return at.toISOString().slice(11, 16);
  }
}

export interface UsageChip {
  agent: string;
  name: string;
  window: UsageWindow;
  colour: string;
}

/** The three fullest agents, each by its fullest window, and how many more. */
export function usageChips(list: readonly UsageEntry[]): { chips: UsageChip[]; more: number } {
  const fullest = list
    .filter((e): e is UsageEntry & { windows: UsageWindow[] } => e.windows !== null)
    .map((e) => ({ agent: e.agent, window: e.windows.reduce((a, b) => (b.pct > a.pct ? b : a)) }));
  fullest.sort((a, b) => b.window.pct - a.window.pct);
  const chips = fullest.slice(0, 3).map((c) => ({ ...c, name: usageAgentName(c.agent), colour: usageColour(c.window.pct) }));
  return { chips, more: Math.max(0, fullest.length - 3) };
}

export function chipTip(chip: UsageChip, nowMs: number, language: string): string {
  const args = { agent: chip.name, pct: chip.window.pct, time: resetText(chip.window.resetsAt, nowMs, language) };
  return text(chip.window.kind === '5h' ? 'use.tip5h' : 'use.tipWeek', args);
}

export interface UsageWarning {
  agent: string;
  kind: WindowKind;
  pct: number;
  at: number;
  resetsAt: number;
  /** Page clock when it arrived. */
  queuedAtMs: number;
}

export function readWarning(value: unknown, nowMs: number): UsageWarning | null {
  const v = bag(value);
  if (typeof v.agent !== 'string' || !isKind(v.kind) || !finite(v.pct)) return null;
  const num = (x: unknown) => (finite(x) ? x : 0);
  return { agent: v.agent, kind: v.kind, pct: Math.round(v.pct), at: num(v.at), resetsAt: num(v.resetsAt), queuedAtMs: nowMs };
}

/** The queue with `w` in place of a queued one of its agent and kind,
 *  fullest first. */
export function queueWarning(queue: readonly UsageWarning[], w: UsageWarning): UsageWarning[] {
  return [...queue.filter((q) => q.agent !== w.agent || q.kind !== w.kind), w].sort((a, b) => b.pct - a.pct);
}

export const WARNING_SHOWN_MS = 4000;

/** What is left of the queue when a shown warning's time is up. A timer
 *  that fired far later than asked means the page slept (a lid closed):
 *  warnings that waited longer than one showing are a backlog, and are
 *  dropped so that the waking page does not sound them one by one. */
export function queueAfterShowing(queue: readonly UsageWarning[], shownAtMs: number, nowMs: number): UsageWarning[] {
  const slept = nowMs - shownAtMs >= 2 * WARNING_SHOWN_MS;
  if (!slept) return [...queue];
  return queue.filter((w) => nowMs - w.queuedAtMs < WARNING_SHOWN_MS);
}

export function warningText(w: UsageWarning, nowMs: number, language: string): string {
  const head = text(w.kind === '5h' ? 'use.warn5h' : 'use.warnWeek', { pct: w.pct });
  return `${head} · ${resetText(w.resetsAt, nowMs, language)}`;
}

/** Shows one usage warning at a time for 4000 ms, fullest first; each
 *  shown warning asks for its cue. With `usageWarn` off the queue empties. */
export class WarningBoard {
  queue: UsageWarning[] = [];
  shown: UsageWarning | null = null;
  private shownAt = 0;

  constructor(
    private readonly hooks: {
      now: () => number;
      later: (ms: number, fn: () => void) => void;
      warnOn: () => boolean;
      showing: (w: UsageWarning | null) => void;
      cue: () => void;
    }
  ) {}

  receive(value: unknown): void {
    const w = readWarning(value, this.hooks.now());
    if (!w) return;
    this.queue = queueWarning(this.queue, w);
    this.pump();
  }

  private pump(): void {
    if (this.shown || this.queue.length === 0) return;
    if (!this.hooks.warnOn()) {
      this.queue = [];
      return;
    }
    const [next, ...rest] = this.queue;
    this.queue = rest;
    this.shown = next;
    this.shownAt = this.hooks.now();
    this.hooks.showing(next);
    this.hooks.cue();
    this.hooks.later(WARNING_SHOWN_MS, () => {
      this.queue = queueAfterShowing(this.queue, this.shownAt, this.hooks.now());
      this.shown = null;
      this.hooks.showing(null);
      this.pump();
    });
  }
}
