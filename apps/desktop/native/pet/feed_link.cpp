/*
 * Turns the account's feed reply into a FeedLinkView, and that view into the JSON handed to the
 * page. feed_link_blocking makes the request and passes a 200 body to read_feed_reply, which
 * checks it, builds the URL and bounds the counts. A failed request, an oversized or unparsable
 * body and a bad code all end in the one unreadable() error, while a missing or malformed count
 * falls back to a default. No state is kept between calls.
 */
#include "desktop/native/pet/feed_link.hpp"

#include "account/base_url.hpp"
#include "account/pet/saved_pet.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <optional>

#ifndef TAMBOA_FEED_HOST
#define TAMBOA_FEED_HOST ""
#endif

namespace tamboa::pet {
namespace {

using OJson = nlohmann::ordered_json;
using R = platform::Result<FeedLinkView>;

R unreadable() { return R(std::unexpect, i18n::tr("err.accountRead")); }

bool is_code_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// A non-negative JSON integer; none for anything else.
std::optional<std::uint64_t> usable(const OJson& reply, const char* key) {
  const auto it = reply.find(key);
  if (it == reply.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  const auto n = it->get<std::int64_t>();
  if (n < 0) return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

// The minimum is taken in 64 bits before narrowing, so 5,000,000,000 becomes 1,000,000 instead of
// wrapping. A missing count becomes 0.
std::uint32_t capped(std::optional<std::uint64_t> n) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n.value_or(0), feed_count_cap));
}

}  // namespace

std::string feed_link_json(const FeedLinkView& view) {
  OJson out = OJson::object();
  out["code"] = view.code;
  out["url"] = view.url;
  out["sales"] = view.sales;
  out["foodKg"] = view.food_kg;
  out["ready"] = view.ready;
  out["salesToFree"] = view.sales_to_free;
  out["giftProgress"] = view.gift_progress;
  return out.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

R read_feed_reply(std::string_view body, std::string_view feed_host) {
  if (body.size() > feed_body_limit) return unreadable();
  const auto reply = account::parse_strict_json(body, false);
  if (!reply) return unreadable();
  FeedLinkView view;
  if (!reply->is_object()) return R(view);
  if (const auto it = reply->find("code"); it != reply->end() && it->is_string()) {
    const std::string raw = it->get<std::string>();
    view.code = std::string(text::trim(raw));
  }
  // The code goes into the URL unescaped, so a slash or question mark in it would change the path.
  // An empty code passes and leaves the URL empty.
  if (view.code.size() > feed_code_max || !std::all_of(view.code.begin(), view.code.end(), is_code_char)) {
    return unreadable();
  }
  if (!view.code.empty()) view.url = std::string(feed_host) + "/feed/" + view.code;
  view.sales = capped(usable(*reply, "sales"));
  view.food_kg = capped(usable(*reply, "foodKg"));
  view.ready = capped(usable(*reply, "ready"));
  const std::uint32_t to_free = capped(usable(*reply, "salesToFree"));
  // Absent, malformed and zero all become 3 here.
  view.sales_to_free = to_free == 0 ? gift_sales : to_free;
  // Progress named by the reply is cut to 3, and a given 0 stays 0. Without it the sales stand in:
  // 5 sales give 3, 2 sales give 2.
  const auto progress = usable(*reply, "giftProgress");
  view.gift_progress = progress ? static_cast<std::uint32_t>(std::min<std::uint64_t>(*progress, gift_sales))
                                : std::min(view.sales, gift_sales);
  return R(view);
}

R feed_link_blocking(std::string_view feed_host, const account::PetAccess& access) {
  const auto reply = account::pet_request("GET", "/pet/feed", std::nullopt, access);
  if (!reply || reply->status != 200) return unreadable();
  return read_feed_reply(reply->body, feed_host);
}

std::string built_in_feed_host() {
  const std::string_view fixed = TAMBOA_FEED_HOST;
  if (!fixed.empty()) return std::string(fixed);
  std::string_view rest = account::built_in_endpoint();
  constexpr std::string_view scheme = "https://";
  if (!rest.starts_with(scheme)) return {};
  rest.remove_prefix(scheme.size());
  // Cuts at a port, path, query or fragment. With none of them find_first_of gives npos, and
  // substr keeps the whole rest.
  const auto end = rest.find_first_of(":/?#");
  return std::string(rest.substr(0, end));
}

}  // namespace tamboa::pet
