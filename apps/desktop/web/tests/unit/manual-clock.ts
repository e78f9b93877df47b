// A clock for the unit tests whose time moves only when the test says so;
// sleeps are timers too, so a run with waits finishes within one advance.
import type { Clock, TimerId } from '../../src/lib/settings/clock';

interface Timer {
  at: number;
  every: number;
  fn: () => void;
}

export class ManualClock implements Clock {
  time = 0;
  #timers = new Map<number, Timer>();
  #next = 1;

  set(ms: number, fn: () => void): TimerId {
    const id = this.#next++;
    this.#timers.set(id, { at: this.time + ms, every: 0, fn });
    return id as unknown as TimerId;
  }
  clear(id: TimerId | undefined): void {
    if (id !== undefined) this.#timers.delete(id as unknown as number);
  }
  every(ms: number, fn: () => void): TimerId {
    const id = this.#next++;
    this.#timers.set(id, { at: this.time + ms, every: ms, fn });
    return id as unknown as TimerId;
  }
  stop(id: TimerId | undefined): void {
    this.clear(id);
  }
  sleep(ms: number): Promise<void> {
    return new Promise((resolve) => this.set(ms, resolve));
  }
  now(): number {
    return this.time;
  }
  pending(): number {
    return this.#timers.size;
  }

  /** Moves time on by `ms`, firing each timer due on the way in order and
   *  letting the promises it settles run before the next one. */
  async advance(ms: number): Promise<void> {
    const end = this.time + ms;
    for (;;) {
      await flush();
      let dueId = -1;
      let due: Timer | undefined;
      for (const [id, t] of this.#timers) {
        if (t.at <= end && (!due || t.at < due.at)) {
          due = t;
          dueId = id;
        }
      }
      if (!due) break;
      this.time = due.at;
      if (due.every > 0) due.at += due.every;
      else this.#timers.delete(dueId);
      due.fn();
    }
    this.time = end;
    await flush();
  }
}

export async function flush(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}
