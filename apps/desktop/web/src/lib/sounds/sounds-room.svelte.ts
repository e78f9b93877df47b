// The sounds page's state: the switches, the status text and the cue that
// played last. Nothing of it is saved; a page load starts afresh.
import { invoke } from '$lib/shell/shell';
import { PLAYING_MS, TEXTS, pressPlay, startingSwitches, type CueCard, type Invoke } from './sounds';

export class SoundsRoom {
  switches = $state<Record<string, boolean>>(startingSwitches());
  status = $state<string>(TEXTS.firstStatus);
  /** The cue pressed last, for a short while after its command answered. */
  playingFile = $state<string>('');

  #invoke: Invoke;
  #timer: ReturnType<typeof setTimeout> | undefined;

  constructor(call: Invoke = invoke) {
    this.#invoke = call;
  }

  flip(file: string): void {
    this.switches[file] = !this.switches[file];
  }

  async play(cue: CueCard): Promise<void> {
    const played = await pressPlay(cue, this.switches[cue.file] ?? false, this.#invoke, (text) => (this.status = text));
    if (!played) return;
    clearTimeout(this.#timer);
    this.playingFile = cue.file;
    this.#timer = setTimeout(() => {
      if (this.playingFile === cue.file) this.playingFile = '';
    }, PLAYING_MS);
  }

  stop(): void {
    clearTimeout(this.#timer);
  }
}
