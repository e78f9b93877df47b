#pragma once
// One visitor out of several lambdas, for std::visit over the bridge's
// variants (live updates, replies).

namespace tamboa::server {

template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

}  // namespace tamboa::server
