// The page's timers, passed in so the tests can run them by hand.
export type TimerId = ReturnType<typeof setTimeout>;

export interface Clock {
  set(ms: number, fn: () => void): TimerId;
  clear(id: TimerId | undefined): void;
  every(ms: number, fn: () => void): TimerId;
  stop(id: TimerId | undefined): void;
  sleep(ms: number): Promise<void>;
  now(): number;
}

export const realClock: Clock = {
  set: (ms, fn) => setTimeout(fn, ms),
  clear: (id) => clearTimeout(id),
  every: (ms, fn) => setInterval(fn, ms),
  stop: (id) => clearInterval(id),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  now: () => Date.now()
};

export type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
