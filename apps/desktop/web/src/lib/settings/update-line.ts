// The General section's update line: its phases, the Check now, Restart
// now and Previous version buttons, and the update events.
import { bag } from '../bag';
import { text } from '../i18n/i18n';
import {
  compareVersions,
  installUpdateNow,
  readStoredUpdate,
  receiveUpdateReady,
  writeStoredUpdate,
  type UpdateEntry
} from '../shared/update';
import { confirmState, press, type Confirm } from './confirm';
import type { Clock, Invoke, TimerId } from './clock';

export type Phase = 'idle' | 'checking' | 'downloading' | 'verifying' | 'current' | 'failed';

export const CHECK_TO_DOWNLOAD_MS = 1500;
export const CURRENT_BACK_MS = 4000;
export const VERIFYING_BACK_MS = 8000;

export interface UpdateLine {
  phase: Phase;
  percent: number | null;
  text: string;
  notice: UpdateEntry | null;
  /** The version "Previous version" goes back to, when offered. */
  previous: string;
  rollback: Confirm;
  installing: boolean;
  timer?: TimerId;
}

export function updateLine(): UpdateLine {
  return {
    phase: 'idle',
    percent: null,
    text: text('upd.restart'),
    notice: null,
    previous: '',
    rollback: confirmState(),
    installing: false
  };
}

const BUSY: ReadonlySet<Phase> = new Set(['checking', 'downloading', 'verifying']);

export function checkRuns(line: UpdateLine): boolean {
  return BUSY.has(line.phase);
}

/** The stored notice, while it is newer than the running version; an older
 *  one is removed. */
export function readNotice(line: UpdateLine, running: string): void {
  const entry = readStoredUpdate();
  if (entry && running && compareVersions(entry.version, running) <= 0) {
    writeStoredUpdate(null);
    line.notice = null;
    return;
  }
  line.notice = entry ?? null;
}

function later(line: UpdateLine, clock: Clock, ms: number, fn: () => void): void {
  clock.clear(line.timer);
  line.timer = clock.set(ms, () => {
    line.timer = undefined;
    fn();
  });
}

export async function checkNow(line: UpdateLine, call: Invoke, clock: Clock, running: string): Promise<void> {
  if (checkRuns(line)) return;
  line.phase = 'checking';
  line.percent = null;
  later(line, clock, CHECK_TO_DOWNLOAD_MS, () => {
    if (line.phase === 'checking') line.phase = 'downloading';
  });
  let reply: unknown;
  try {
    reply = await call('update_check');
  } catch {
    clock.clear(line.timer);
    line.phase = 'failed';
    line.text = text('upd.failed');
    return;
  }
  clock.clear(line.timer);
  const r = bag(reply);
  const version = typeof r.version === 'string' ? r.version : '';
  if (r.upToDate === true) {
    line.phase = 'current';
    line.text = text('upd.version', { v: running || version });
    later(line, clock, CURRENT_BACK_MS, () => {
      if (line.phase === 'current') line.phase = 'idle';
    });
    return;
  }
  if (line.notice && line.notice.version === version) {
    line.phase = 'idle';
    return;
  }
  line.phase = 'verifying';
  later(line, clock, VERIFYING_BACK_MS, () => {
    if (line.phase !== 'verifying') return;
    line.phase = 'idle';
    line.text = text('upd.readyTitle', { v: version });
  });
}

export function onProgress(line: UpdateLine, payload: unknown): void {
  const p = bag(payload);
  if (p.phase === 'checking' || p.phase === 'downloading' || p.phase === 'verifying') line.phase = p.phase;
  line.percent =
    typeof p.percent === 'number' && Number.isFinite(p.percent) ? Math.min(100, Math.max(0, p.percent)) : null;
}

export function onReady(line: UpdateLine, payload: unknown, clock: Clock): void {
  const entry = receiveUpdateReady(payload);
  if (!entry) return;
  clock.clear(line.timer);
  line.notice = entry;
  line.phase = 'idle';
}

export async function restartNow(line: UpdateLine): Promise<void> {
  if (line.installing) return;
  line.installing = true;
  const outcome = await installUpdateNow();
  if (outcome === 'restarting') return;
  line.text = outcome === 'next-start' ? text('upd.queued') : text('upd.waitCard');
  line.installing = false;
}

export async function pressRollback(line: UpdateLine, call: Invoke, clock: Clock): Promise<void> {
  if (!press(line.rollback, clock)) return;
  line.text = text('upd.rollingBack', { v: line.previous });
  try {
    await call('update_rollback');
  } catch {
    line.phase = 'failed';
    line.text = text('upd.rollFailed');
  } finally {
    line.rollback.running = false;
  }
}

/** What the line shows, first match in order. */
export interface LineView {
  kind: 'progress' | 'ready' | 'current' | 'text';
  text: string;
  /** The bar's width in percent; 40 for an indeterminate bar. */
  bar: number | null;
  indeterminate: boolean;
  failed: boolean;
}

export function lineView(line: UpdateLine): LineView {
  if (checkRuns(line)) {
    const pct = line.percent;
    const downloading = line.phase === 'downloading';
    const said =
      line.phase === 'checking'
        ? text('upd.checking')
        : line.phase === 'verifying'
          ? text('upd.verifying')
          : pct !== null
            ? text('upd.downloadingPct', { n: Math.round(pct) })
            : text('upd.downloading');
    const sized = downloading && pct !== null;
    return { kind: 'progress', text: said, bar: sized ? Math.round(pct) : 40, indeterminate: !sized, failed: false };
  }
  if (line.notice) {
    return { kind: 'ready', text: text('upd.readyTitle', { v: line.notice.version }), bar: null, indeterminate: false, failed: false };
  }
  if (line.phase === 'current') return { kind: 'current', text: line.text, bar: null, indeterminate: false, failed: false };
  return { kind: 'text', text: line.text, bar: null, indeterminate: false, failed: line.phase === 'failed' };
}

/** Restart now shows with a notice and no check; Check now otherwise. */
export function showsRestart(line: UpdateLine): boolean {
  return line.notice !== null && !checkRuns(line);
}

export function showsRollback(line: UpdateLine): boolean {
  return line.previous !== '' && !checkRuns(line);
}
