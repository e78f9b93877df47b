#pragma once
// The guided self-test of one agent in progress, held in AppState's
// self-test slot while it runs; only the self-test commands use it.
namespace tamboa::connect {

// No self-test is ever begun in this build: the record holds nothing.
struct SelftestRun {};

}  // namespace tamboa::connect
