// The update banner's shared state: the "tamboa.update" entry that every
// window reads, and the three native commands behind its buttons.
import { bag, isBag } from '../bag';
import { app, invoke } from '../shell/shell';
import { text } from '../i18n/i18n';
import { cleanErrorText } from '../error-text';

export const UPDATE_KEY = 'tamboa.update';

export interface UpdateEntry {
  version: string;
  notes: string[];
  seenOnDorvel: boolean;
}

export type InstallOutcome = 'restarting' | 'next-start' | { error: string };

function storage(): Storage | undefined {
  return (globalThis as { localStorage?: Storage }).localStorage;
}

function pieceValue(piece: string): number {
  const digits = /^\d+/.exec(piece);
  return digits ? Number(digits[0]) : 0;
}

/** Compares dotted versions piece by piece ("+" and "-" also split);
 *  a missing piece counts as 0. Negative, 0 or positive like a - b. */
export function compareVersions(a: string, b: string): number {
  const left = a.split(/[.+-]/);
  const right = b.split(/[.+-]/);
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const x = i < left.length ? pieceValue(left[i]) : 0;
    const y = i < right.length ? pieceValue(right[i]) : 0;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

export function readStoredUpdate(): UpdateEntry | undefined {
  let raw: string | null | undefined;
  try {
    raw = storage()?.getItem(UPDATE_KEY);
  } catch {
    return undefined;
  }
  if (!raw) return undefined;
  let v: unknown;
  try {
    v = JSON.parse(raw);
  } catch {
    return undefined;
  }
  if (!isBag(v)) return undefined;
  if (typeof v.version !== 'string' || v.version === '') return undefined;
  return {
    version: v.version,
    notes: Array.isArray(v.notes) ? v.notes.filter((n): n is string => typeof n === 'string') : [],
    seenOnDorvel: !!v.seenOnDorvel
  };
}

export function writeStoredUpdate(entry: UpdateEntry | null | undefined): void {
  try {
    if (entry) {
      const { version, notes, seenOnDorvel } = entry;
      storage()?.setItem(UPDATE_KEY, JSON.stringify({ version, notes, seenOnDorvel }));
    } else {
      storage()?.removeItem(UPDATE_KEY);
    }
  } catch {
    // The banner simply does not outlive this page.
  }
}

/** The stored entry while it is newer than the running program; an entry
 *  the program already runs is removed. */
export async function pendingUpdate(): Promise<UpdateEntry | undefined> {
  const entry = readStoredUpdate();
  if (!entry) return undefined;
  let running: unknown;
  try {
    running = await app.getVersion();
  } catch {
    return entry;
  }
  // Without a version to compare with, the banner stays.
  if (typeof running !== 'string') return entry;
  if (compareVersions(entry.version, running) > 0) return entry;
  writeStoredUpdate(null);
  return undefined;
}

/** The native `update_ready` event: stores and answers the new entry, or
 *  nothing for an event without a version. */
export function receiveUpdateReady(payload: unknown): UpdateEntry | undefined {
  const p = bag(payload);
  if (typeof p.version !== 'string' || p.version === '') return undefined;
  const before = readStoredUpdate();
  const entry: UpdateEntry = {
    version: p.version,
    notes: Array.isArray(p.notes) ? p.notes.map((n) => String(n)) : [],
    seenOnDorvel: before?.version === p.version ? before.seenOnDorvel : false
  };
  writeStoredUpdate(entry);
  return entry;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Installs the staged update and restarts the program. */
export async function installUpdateNow(): Promise<InstallOutcome> {
  try {
    await invoke('update_install_now');
  } catch (error) {
    return { error: messageOf(error) };
  }
  try {
    await invoke('app_relaunch');
    return 'restarting';
  } catch {
    // install-on-restart is written, so the next start installs it.
    return 'next-start';
  }
}

/** Leaves the staged update for the next start; never fails. */
export async function updateLater(): Promise<void> {
  try {
    await invoke('update_later');
  } catch {
    // Nothing to undo: the update still waits.
  }
}

/** What the banner says after Restart now: nothing while restarting, that
 *  the update waits for the next start, or the refusal the install gave
 *  ("Finish the open card…" or that the update could not be checked). */
export function installOutcomeText(outcome: InstallOutcome): string {
  if (outcome === 'restarting') return '';
  if (outcome === 'next-start') return text('upd.queued');
  return outcome.error ? cleanErrorText(outcome.error) : text('upd.waitCard');
}
