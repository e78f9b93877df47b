// Places where the Dorvel page hands over to work that comes later.
// None of them may change what the page shows.

/** The router knows `jump_to_session`: the jump controls show. */
export const JUMP_TO_SESSION_READY = true;
