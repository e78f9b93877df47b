// The page side of the webview shell: calls to the native side, events from
// it, and the window controls. Pages use nothing else to reach native code.
//
// Transport: a call goes out as the JSON text {"id", "cmd", "args"} through
// window.webkit.messageHandlers.tamboa.postMessage; the calls made in one
// turn of the page's script go together, as one JSON array of such texts in
// the order made (a lone call as itself). The native side answers each by
// running window.__tamboa.resolve(id, ok, value) and sends events by
// running window.__tamboa.emit(name, payload); this module puts both
// functions on window.__tamboa when it loads.

export interface Transport {
  post(message: string): void;
}

export type EventHandler<T = unknown> = (payload: T) => void;

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: Error) => void;
}

interface NativeBridge {
  resolve?: (id: number, ok: boolean, value: unknown) => void;
  emit?: (name: string, payload: unknown) => void;
}

type MessageHandler = { postMessage(message: string): void };

type ShellWindow = {
  __tamboa?: NativeBridge;
  webkit?: { messageHandlers?: { tamboa?: MessageHandler } };
};

const pending = new Map<number, Pending>();
const handlers = new Map<string, Set<EventHandler>>();
// A reloaded page counts on from past the ids of the page before it (about a
// thousand a millisecond of room), so an answer to a call of that page,
// arriving late, cannot settle a call of this one.
let nextId = Date.now() * 1000 + 1;
let installed: Transport | null = null;

function page(): ShellWindow | undefined {
  return typeof window === 'undefined' ? undefined : (window as unknown as ShellWindow);
}

// One transport a handler, so that the calls of a turn find their batch.
// Only the native transport batches: a WebKit message costs both processes
// far more than its bytes, and the Dorvel page makes dozens of calls in one
// frame (a line for each changed session).
let native: { handler: MessageHandler; transport: Transport } | null = null;

function transport(): Transport | null {
  if (installed) return installed;
  const handler = page()?.webkit?.messageHandlers?.tamboa;
  if (!handler) return null;
  if (native?.handler !== handler) {
    native = { handler, transport: { post: (message) => handler.postMessage(message) } };
  }
  return native.transport;
}

// The calls of this turn for the native transport, sent once the turn's
// script is done.
let outgoing: { out: Transport; ids: number[]; texts: string[] } | null = null;

function queue(out: Transport, id: number, text: string): void {
  if (outgoing && outgoing.out !== out) flush();
  if (!outgoing) {
    outgoing = { out, ids: [], texts: [] };
    queueMicrotask(flush);
  }
  outgoing.ids.push(id);
  outgoing.texts.push(text);
}

function flush(): void {
  const batch = outgoing;
  outgoing = null;
  if (!batch) return;
  const message = batch.texts.length === 1 ? batch.texts[0] : `[${batch.texts.join(',')}]`;
  try {
    batch.out.post(message);
  } catch (error) {
    for (const id of batch.ids) failCall(id, error);
  }
}

// A call whose message could not go out.
function failCall(id: number, error: unknown): void {
  const call = pending.get(id);
  pending.delete(id);
  call?.reject(error instanceof Error ? error : new Error(String(error)));
}

/** A failed call's error. A refusal the native side marks with a key
 *  ({"key", "message"}) keeps its key on the error, so pages can tell it
 *  apart in every language. */
export interface NativeError extends Error {
  key?: string;
}

function failureOf(value: unknown): NativeError {
  if (typeof value === 'string') return new Error(value);
  const marked = value as { key?: unknown; message?: unknown } | null;
  if (marked && typeof marked.key === 'string' && typeof marked.message === 'string') {
    const error: NativeError = new Error(marked.message);
    error.key = marked.key;
    return error;
  }
  return new Error(JSON.stringify(value));
}

/** The native side's answer to call `id`. */
export function resolveCall(id: number, ok: boolean, value: unknown): void {
  const call = pending.get(id);
  if (!call) return;
  pending.delete(id);
  if (ok) call.resolve(value);
  else call.reject(failureOf(value));
}

/** An event from the native side: every handler of `name` gets it. */
export function deliverEvent(name: string, payload: unknown): void {
  for (const handler of [...(handlers.get(name) ?? [])]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(error);
    }
  }
}

/** Replaces the native transport (the fake of the tests); null restores it. */
export function installTransport(next: Transport | null): void {
  installed = next;
}

/** Calls a native command; rejects with the command's error text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const out = transport();
  if (!out) return Promise.reject(new Error('the native shell is not available'));
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    try {
      const text = JSON.stringify({ id, cmd, args });
      if (out === native?.transport) queue(out, id, text);
      else out.post(text);
    } catch (error) {
      failCall(id, error);
    }
  });
}

/** Runs `handler` for every event `name`; returns the function that stops it. */
export function listen<T = unknown>(name: string, handler: EventHandler<T>): () => void {
  let set = handlers.get(name);
  if (!set) handlers.set(name, (set = new Set()));
  const h = handler as EventHandler;
  set.add(h);
  return () => {
    set.delete(h);
  };
}

/** Sends an event to every window through the native side. */
export function emit(name: string, payload?: unknown): Promise<void> {
  return invoke<void>('shell:event.emit', { event: name, payload: payload ?? null });
}

/** Sends an event to the window with label `target` only. */
export function emitTo(target: string, name: string, payload?: unknown): Promise<void> {
  return invoke<void>('shell:event.emitTo', { target, event: name, payload: payload ?? null });
}

/** What the window shell tells about the program itself. */
export const app = {
  /** The running program's version, as its configuration gives it. */
  getVersion: () => invoke<string>('shell:app.getVersion')
};

/** The controls of the page's own window (granted to the settings window). */
export const currentWindow = {
  close: () => invoke<void>('shell:window.close'),
  minimize: () => invoke<void>('shell:window.minimize'),
  toggleMaximize: () => invoke<void>('shell:window.toggleMaximize'),
  startDragging: () => invoke<void>('shell:window.startDragging'),
  isMaximized: () => invoke<boolean>('shell:window.isMaximized')
};

/** What the drag region listens on: an element, or a stand-in in tests. */
export interface DragTarget {
  addEventListener(type: 'mousedown' | 'dblclick', listener: (event: MouseEvent) => void): void;
  removeEventListener(type: 'mousedown' | 'dblclick', listener: (event: MouseEvent) => void): void;
}

// Controls inside a title bar keep their own clicks.
const notDragging = 'button, a, input, select, textarea, [data-no-drag]';

function onControl(event: MouseEvent): boolean {
  const target = event.target as { closest?: (selector: string) => unknown } | null;
  return Boolean(target?.closest?.(notDragging));
}

/** Makes `node` the window's drag region (the settings title bar): pressing
 *  the main button there moves the window, a double click toggles maximise.
 *  Usable as a Svelte action. */
export function dragRegion(node: DragTarget): { destroy(): void } {
  const down = (event: MouseEvent) => {
    // The second press of a double click is left to the double click.
    if (event.button !== 0 || event.detail > 1 || onControl(event)) return;
    event.preventDefault();
    currentWindow.startDragging().catch(() => {});
  };
  const double = (event: MouseEvent) => {
    if (event.button !== 0 || onControl(event)) return;
    currentWindow.toggleMaximize().catch(() => {});
  };
  node.addEventListener('mousedown', down);
  node.addEventListener('dblclick', double);
  return {
    destroy() {
      node.removeEventListener('mousedown', down);
      node.removeEventListener('dblclick', double);
    }
  };
}

const w = page();
if (w) {
  const bridge = (w.__tamboa ??= {});
  bridge.resolve = resolveCall;
  bridge.emit = deliverEvent;
}
