/*
 * Turns a slot and an item, or a behaviour id and a switch, into one PUT to the account. Both
 * blocking calls test their text arguments first, so bad input is answered with a translated error
 * before anything is sent. They then build a one-key JSON body and hand it to put_and_merge, which
 * sends it and passes a good answer on to be merged, together with the configuration folder and
 * the seal material.
 */
#include "desktop/native/pet/wardrobe.hpp"

#include "account/pet/merge_reply.hpp"
#include "account/seal/seal_material.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/pet/pet_reply.hpp"

#include <array>

namespace tamboa::pet {
namespace {

using R = platform::Result<account::PetView>;

constexpr std::size_t id_max = 40;
constexpr std::array<std::string_view, 4> slots = {"head", "face", "neck", "back"};

bool is_id_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Only ASCII letters, digits and "-" pass, so an id holds no slash, dot, percent sign or space and
// can be appended to a request path without escaping.
bool is_plain_id(std::string_view id) {
  if (id.empty() || id.size() > id_max) return false;
  for (const char c : id) {
    if (!is_id_char(c)) return false;
  }
  return true;
}

// The account's answer to a change, merged with the note "Saved.".
R put_and_merge(const std::string& path, const std::string& body, const account::PetAccess& access) {
  const auto folder = diag::config_dir();
  const std::filesystem::path config = folder ? *folder : std::filesystem::path();
  const auto material = account::seal_material(config);
  const auto reply = account::pet_request("PUT", path, body, access);
  // Having no reply gives the general save error; a status other than 200 gives text made from the
  // reply's own body.
  if (!reply) return R(std::unexpect, i18n::tr("err.accountSave"));
  if (reply->status != 200) return R(std::unexpect, error_to_text(reply->body));
  auto object = read_reply_object(reply->body);
  if (!object) return R(std::unexpect, object.error());
  return account::merge_pet_reply(config, material, std::move(*object), std::string(saved_note));
}

std::string compact(const nlohmann::ordered_json& value) {
  // The replace handler turns invalid UTF-8 into U+FFFD, where the default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

bool is_item_id(std::string_view id) { return id.empty() || is_plain_id(id); }

bool is_slot(std::string_view slot) {
  for (const auto s : slots) {
    if (slot == s) return true;
  }
  return false;
}

bool is_behaviour_id(std::string_view id) { return is_plain_id(id); }

R pet_equip_blocking(std::string_view slot, std::string_view item_id, const account::PetAccess& access) {
  if (!is_item_id(item_id)) return R(std::unexpect, i18n::tr("err.notOwned"));
  if (!is_slot(slot)) return R(std::unexpect, i18n::tr("err.badSlot"));
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  // Slot "head" with an empty item gives {"head":""}, which is how an item is taken off.
  body[std::string(slot)] = std::string(item_id);
  return put_and_merge("/pet/equipped", compact(body), access);
}

R pet_unlock_blocking(std::string_view id, bool enabled, const account::PetAccess& access) {
  if (!is_behaviour_id(id)) return R(std::unexpect, i18n::tr("err.notUnlocked"));
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["enabled"] = enabled;
  return put_and_merge("/pet/unlocks/" + std::string(id), compact(body), access);
}

}  // namespace tamboa::pet
