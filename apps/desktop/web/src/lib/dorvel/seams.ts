// Places where the Dorvel page hands over to work that comes later: the
// jump to an agent's window, the pet's moments, and the page's own sounds,
// notices and usage warnings. Each does nothing yet, so the page runs
// without them; none of them may change what the page shows.
import type { Card } from './card-view';
import type { SessionView } from './session-view';

/** The router knows `jump_to_session`: the jump controls show. */
export const JUMP_TO_SESSION_READY = true;

/** The pet's step of every tick (its moments through `bond_plan`). */
export function petStep(_mirror: boolean): void {}

/** A card answered after two minutes or more, for the pet's next step. */
export function recordSlowAnswer(_answeredAtMs: number, _shownForMs: number): void {}

/** New cards and session changes, for the page's sounds and notices. */
export function trackNewCards(_cards: readonly Card[], _initial: boolean): void {}
export function trackSessionChanges(_sessions: readonly SessionView[], _initial: boolean): void {}

/** Usage figures and warnings, for the usage chips and the warning line. */
export function mergeUsage(_entry: unknown): void {}
export function queueUsageWarning(_warning: unknown): void {}
