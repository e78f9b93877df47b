// The connect page's live state: loaded when the page opens and again on
// each "refresh-preview"; nothing of it is kept past the page.
import { invoke, listen } from '$lib/shell/shell';
import {
  PREVIEW_TIMING,
  connectEntry,
  disconnectEntry,
  emptyState,
  loadEverything,
  type ConnectState,
  type Entry,
  type Invoke,
  type Timing
} from './connect';

export class ConnectRoom {
  state = $state<ConnectState>(emptyState());

  #call: Invoke;
  #timing: Timing;

  constructor(call: Invoke = invoke, timing: Timing = PREVIEW_TIMING) {
    this.#call = call;
    this.#timing = timing;
  }

  /** Says the page is ready, loads, and listens; answers the stop. */
  open(): () => void {
    this.#call('page_ready', { page: 'connect' }).catch(() => {});
    void this.reload();
    return listen('refresh-preview', () => void this.reload());
  }

  reload(): Promise<void> {
    return loadEverything(this.state, this.#call, this.#timing);
  }

  connect(entry: Entry): Promise<void> {
    return connectEntry(entry, this.#call, this.#timing);
  }

  disconnect(entry: Entry): Promise<void> {
    return disconnectEntry(entry, this.#call, this.#timing);
  }

  cancel(): void {
    this.#call('dismiss_connect').catch(() => {});
  }
}
