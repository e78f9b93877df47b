/*
 * Turns the body of an account reply into a JSON object or into a text for the user, keeping no
 * state. Both functions parse strictly; the first fails on a body it cannot use, while the second
 * has a text for whatever it is given.
 */
#include "desktop/native/pet/pet_reply.hpp"

#include "account/pet/merge_reply.hpp"
#include "account/pet/saved_pet.hpp"
#include "desktop/native/i18n/translate.hpp"

namespace tamboa::pet {

platform::Result<nlohmann::ordered_json> read_reply_object(std::string_view body) {
  using R = platform::Result<nlohmann::ordered_json>;
  // Checked before parsing, so an oversized body costs no parse: 65,536 bytes pass, 65,537 are
  // refused.
  if (body.size() > reply_object_limit) return R(std::unexpect, i18n::tr("err.accountReply"));
  auto value = account::parse_strict_json(body, false);
  if (!value || !value->is_object()) return R(std::unexpect, i18n::tr("err.accountReply"));
  return R(std::move(*value));
}

std::string error_to_text(std::string_view body) {
  const auto value = account::parse_strict_json(body, false);
  if (value && value->is_object()) {
    const auto it = value->find("code");
    if (it != value->end() && it->is_string()) {
      const std::string code = it->get<std::string>();
      if (code == "bad_name") return i18n::tr("err.petName");
      if (code == "bad_species") return i18n::tr("err.petList");
      if (code == "not_found") return i18n::tr("err.notUnlocked");
      if (code == "rate_limited") return i18n::tr("err.petBusy");
      if (code == "pet_not_chosen") return i18n::tr("err.petFirst");
    }
  }
  // Also the answer for a body that is not an object, a code that is not a string and a code not
  // listed above.
  return i18n::tr("err.savedOffline");
}

}  // namespace tamboa::pet
