// A native side for tests: answers calls from a table of handlers, records
// them, and sends events the way the native side does.
import { deliverEvent, installTransport, resolveCall } from './shell';

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export type FakeHandler = (args: Record<string, unknown>) => unknown;

export interface FakeShell {
  calls: FakeCall[];
  /** An event from the native side. */
  fire(name: string, payload?: unknown): void;
  restore(): void;
}

/** A handler that throws makes the call fail with the thrown message (a
 *  thrown plain object, such as a keyed refusal, is the error value itself);
 *  a command without a handler fails with the router's unknown-command text. */
export function installFakeShell(commands: Record<string, FakeHandler> = {}): FakeShell {
  const calls: FakeCall[] = [];
  installTransport({
    post(message) {
      const { id, cmd, args } = JSON.parse(message) as { id: number; cmd: string; args: Record<string, unknown> };
      calls.push({ cmd, args });
      queueMicrotask(() => {
        const handler = commands[cmd];
        if (!handler) return resolveCall(id, false, `Command ${cmd} not found`);
        try {
          resolveCall(id, true, handler(args) ?? null);
        } catch (error) {
          const value = error instanceof Error ? error.message : typeof error === 'object' ? error : String(error);
          resolveCall(id, false, value);
        }
      });
    }
  });
  return {
    calls,
    fire: (name, payload) => deliverEvent(name, payload ?? null),
    restore: () => installTransport(null)
  };
}
