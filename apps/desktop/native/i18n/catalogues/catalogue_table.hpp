#pragma once
// The shape of one language's table. Each table lists every key in the
// order of `catalogue_keys`; a static_assert in its file holds it there.
#include <array>
#include <string_view>

#include "desktop/native/i18n/catalogue.hpp"

namespace tamboa::i18n::catalogues {

struct Entry {
  std::string_view key;
  std::string_view text;
};

using Table = std::array<Entry, catalogue_keys.size()>;

constexpr bool holds_every_key(const Table& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].key != catalogue_keys[i] || table[i].text.empty()) return false;
  }
  return true;
}

extern const Table en;
extern const Table tr;
extern const Table es;
extern const Table pt_br;
extern const Table fr;
extern const Table de;
extern const Table it;
extern const Table nl;
extern const Table pl;
extern const Table ru;
extern const Table uk;
extern const Table ar;
extern const Table hi;
extern const Table id;
extern const Table vi;
extern const Table th;
extern const Table ja;
extern const Table ko;
extern const Table zh_cn;
extern const Table zh_tw;

}  // namespace tamboa::i18n::catalogues
