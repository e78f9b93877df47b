#pragma once
// The feed link: the account's public feed page for the user's code and
// its counts, read from GET /pet/feed and checked before the page sees it.
#include "account/pet/pet_request.hpp"
#include "platform/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tamboa::pet {

inline constexpr std::size_t feed_body_limit = 8192;
inline constexpr std::size_t feed_code_max = 40;
inline constexpr std::uint32_t feed_count_cap = 1'000'000;
inline constexpr std::uint32_t gift_sales = 3;

struct FeedLinkView {
  std::string code;
  std::string url;  // "<feed host>/feed/<code>", no scheme; empty without a code
  std::uint32_t sales = 0;
  std::uint32_t food_kg = 0;
  std::uint32_t ready = 0;
  std::uint32_t sales_to_free = gift_sales;
  std::uint32_t gift_progress = 0;
  bool operator==(const FeedLinkView&) const = default;
};

// {"code","url","sales","foodKg","ready","salesToFree","giftProgress"},
// compact, in that order.
std::string feed_link_json(const FeedLinkView& view);

// The view of a reply body; "err.accountRead" for one over 8,192 bytes, one
// that is not JSON, or a code that breaks the rule. JSON that is not an
// object gives the empty view.
platform::Result<FeedLinkView> read_feed_reply(std::string_view body, std::string_view feed_host);

// GET /pet/feed, read as above; "err.accountRead" when the request fails
// or does not come back 200.
platform::Result<FeedLinkView> feed_link_blocking(std::string_view feed_host, const account::PetAccess& access = {});

// The feed site's host: the build's TAMBOA_FEED_HOST, else the host of the
// build's account service; empty when the build names neither.
std::string built_in_feed_host();

}  // namespace tamboa::pet
