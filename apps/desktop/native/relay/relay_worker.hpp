#pragma once
// The relay worker: one thread that keeps the connection to the relay
// service and feeds the remote sessions' events into the bridge.
namespace tamboa::relay {

// Starts the worker when the switch is on and none runs; returns at once.
void start();

}  // namespace tamboa::relay
