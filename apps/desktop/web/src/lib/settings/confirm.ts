// The two-click confirmation of "Previous version" and "Remove": the first
// click arms the button for 5 seconds, a second click inside them acts.
import type { Clock, TimerId } from './clock';

export const CONFIRM_MS = 5000;

export interface Confirm {
  armed: boolean;
  running: boolean;
  timer?: TimerId;
}

export function confirmState(): Confirm {
  return { armed: false, running: false };
}

/** One click. Answers true when this click is the one that acts; the
 *  caller then runs the command and clears `running` itself. */
export function press(state: Confirm, clock: Clock): boolean {
  if (state.running) return false;
  if (!state.armed) {
    state.armed = true;
    clock.clear(state.timer);
    state.timer = clock.set(CONFIRM_MS, () => {
      state.armed = false;
      state.timer = undefined;
    });
    return false;
  }
  clock.clear(state.timer);
  state.timer = undefined;
  state.armed = false;
  state.running = true;
  return true;
}
