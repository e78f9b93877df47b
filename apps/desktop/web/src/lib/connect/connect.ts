// The connect page's logic over plain state: the catalogue and the notice,
// one preview per entry (retried while the program is not ready yet), and
// Connect / Disconnect. The page's view and the tests share it.
import { cleanErrorText } from '../error-text';
import { text } from '../i18n/i18n';

export type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;
export type Sleep = (ms: number) => Promise<void>;

export interface CatalogRow {
  id: string;
  name: string;
  support: string;
  note: string;
  kind: string; // "claude" or "user"
}

export interface PreviewReply {
  settingsPath?: string;
  backupPath?: string;
  diff: string;
  diffHash: string;
  warnings: string[];
  blocked: boolean;
  blockedReason?: string | null;
}

export type EntryResult = '' | 'connected' | 'disconnected';

export interface Entry extends CatalogRow {
  preview: PreviewReply | null;
  error: string;
  result: EntryResult;
  writing: boolean;
}

export interface ConnectState {
  notice: string | null;
  pageError: string;
  entries: Entry[];
}

export interface Timing {
  attempts: number;
  spacingMs: number;
  sleep: Sleep;
}

export const PREVIEW_TIMING: Timing = {
  attempts: 20,
  spacingMs: 500,
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms))
};

/** The marker keys the native refusals carry beside their text. */
export const NOT_READY_KEY = 'err.notReady';
export const PREVIEW_CHANGED_KEY = 'err.previewChanged';

export function emptyState(): ConnectState {
  return { notice: null, pageError: '', entries: [] };
}

/** The key a native refusal carried, if any. */
export function errorKey(error: unknown): string | undefined {
  const key = (error as { key?: unknown } | null)?.key;
  return typeof key === 'string' ? key : undefined;
}

/** The program cannot answer yet: its marker, or the English words of an
 *  older native side. */
export function isNotReady(error: unknown): boolean {
  if (errorKey(error) === NOT_READY_KEY) return true;
  const said = error instanceof Error ? error.message : String(error);
  return /isn't ready yet|bridge is not ready/i.test(said);
}

/** Nothing left to write: no file of the preview gains a "+++ " section,
 *  the same rule the apply refuses by. A blocked preview wrote no diff and
 *  says nothing about the hooks. */
export function alreadyConnected(preview: PreviewReply | null): boolean {
  if (!preview || preview.blocked) return false;
  return !String(preview.diff ?? '')
    .split('\n')
    .some((line) => line.startsWith('+++ '));
}

export function connectable(entry: Entry): boolean {
  return (
    entry.preview !== null &&
    !entry.preview.blocked &&
    !alreadyConnected(entry.preview) &&
    !entry.writing &&
    entry.result !== 'connected'
  );
}

function previewCall(entry: Entry): [string, Record<string, unknown>] {
  return entry.kind === 'claude' ? ['claude_preview', {}] : ['user_hook_preview', { agent: entry.id }];
}

function applyCall(entry: Entry, diffHash: string): [string, Record<string, unknown>] {
  return entry.kind === 'claude'
    ? ['claude_apply', { diffHash }]
    : ['user_hook_apply', { agent: entry.id, diffHash }];
}

export function entryOf(row: CatalogRow): Entry {
  return {
    id: String(row.id),
    name: String(row.name),
    support: String(row.support ?? ''),
    note: String(row.note ?? ''),
    kind: String(row.kind ?? 'user'),
    preview: null,
    error: '',
    result: '',
    writing: false
  };
}

/** One entry's preview, asked again while the program says it is not
 *  ready, at most `attempts` times in all. */
export async function loadPreview(entry: Entry, call: Invoke, timing: Timing = PREVIEW_TIMING): Promise<void> {
  entry.error = '';
  entry.result = '';
  const [cmd, args] = previewCall(entry);
  for (let attempt = 1; ; attempt += 1) {
    try {
      entry.preview = await call<PreviewReply>(cmd, args);
      entry.error = '';
      return;
    } catch (error) {
      entry.preview = null;
      entry.error = cleanErrorText(error);
      if (!isNotReady(error) || attempt >= timing.attempts) return;
    }
    await timing.sleep(timing.spacingMs);
  }
}

/** The notice, the catalogue, then every entry's preview at once. */
export async function loadEverything(state: ConnectState, call: Invoke, timing: Timing = PREVIEW_TIMING): Promise<void> {
  state.pageError = '';
  let entries: Entry[];
  try {
    state.notice = (await call<string | null>('bridge_notice')) ?? null;
    const rows = await call<CatalogRow[]>('connect_catalog');
    state.entries = (Array.isArray(rows) ? rows : []).map(entryOf);
    // Read back through the state, so the page sees each change.
    entries = state.entries;
  } catch (error) {
    state.entries = [];
    state.pageError = cleanErrorText(error);
    return;
  }
  await Promise.all(entries.map((entry) => loadPreview(entry, call, timing)));
}

export async function connectEntry(entry: Entry, call: Invoke, timing: Timing = PREVIEW_TIMING): Promise<void> {
  if (!entry.preview || !connectable(entry)) return;
  entry.writing = true;
  entry.error = '';
  let stale = false;
  try {
    const [cmd, args] = applyCall(entry, entry.preview.diffHash);
    await call(cmd, args);
    entry.result = 'connected';
  } catch (error) {
    // The file changed since its preview: what is shown is out of date, so
    // the preview is asked again and the user sees the new state.
    if (errorKey(error) === PREVIEW_CHANGED_KEY) stale = true;
    else entry.error = cleanErrorText(error);
  } finally {
    entry.writing = false;
  }
  if (stale) await loadPreview(entry, call, timing);
}

export async function disconnectEntry(entry: Entry, call: Invoke, timing: Timing = PREVIEW_TIMING): Promise<void> {
  entry.error = '';
  entry.result = '';
  try {
    await call('user_hook_restore', { agent: entry.id });
  } catch (error) {
    entry.error = cleanErrorText(error);
    return;
  }
  await loadPreview(entry, call, timing);
  entry.result = 'disconnected';
}

/** The page's words, in the current language. */
export const TEXTS = {
  get title() {
    return text('ag.connect');
  },
  get lead() {
    return text('cn.lead');
  },
  get leftAlone() {
    return text('cn.leftAlone');
  },
  get blocked() {
    return text('cn.blocked');
  },
  get connect() {
    return text('ag.connect');
  },
  get connected() {
    return text('agent.connected');
  },
  get disconnect() {
    return text('ag.disconnect');
  },
  get disconnected() {
    return text('cn.disconnected');
  },
  get cancel() {
    return text('plan.cancel');
  }
};

export function resultText(result: EntryResult): string {
  if (result === 'connected') return TEXTS.connected;
  if (result === 'disconnected') return TEXTS.disconnected;
  return '';
}

/** The connect button's word: Connected when there is nothing to write. */
export function connectWord(entry: Entry): string {
  return alreadyConnected(entry.preview) ? TEXTS.connected : TEXTS.connect;
}
