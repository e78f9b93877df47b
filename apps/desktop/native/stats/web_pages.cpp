/*
 * Decides by text alone whether an address may be opened, against the two hosts in Sites. The page
 * and post checks trim first, limit the length, refuse control characters and compare a fixed
 * https prefix; the feed link check only looks for two substrings.
 */
#include "desktop/native/stats/web_pages.hpp"

#include "desktop/native/pet/feed_link.hpp"
#include "platform/text.hpp"

#ifndef TAMBOA_X_HOST
#define TAMBOA_X_HOST "x.com"
#endif

namespace tamboa::card {
namespace {

// No "@" (a user part that hides the real host) and no "\" (read as "/" by
// browsers) anywhere in the rest.
bool plain_rest(std::string_view rest) { return rest.find_first_of("@\\") == std::string_view::npos; }

template <class Refused>
bool no_char(std::string_view s, Refused refused) {
  // The loop has no step of its own: next_char moves pos past the character it decodes.
  for (std::size_t pos = 0; pos < s.size();) {
    if (refused(text::next_char(s, pos))) return false;
  }
  return true;
}

std::string intent_prefix(const Sites& sites) { return "https://" + sites.x_host + "/intent/"; }

}  // namespace

Sites built_in_sites() { return {pet::built_in_feed_host(), TAMBOA_X_HOST}; }

bool may_open_page(const Sites& sites, std::string_view url) {
  const std::string_view t = text::trim(url);
  if (t.empty() || t.size() > page_address_max) return false;
  // Spaces inside the address are refused here, while may_open_post lets them through.
  if (!no_char(t, [](char32_t c) { return c <= 0x20 || (c >= 0x7F && c <= 0x9F) || text::is_white_space(c); })) {
    return false;
  }
  if (!sites.site_host.empty()) {
    const std::string origin = "https://" + sites.site_host;
    if (t.starts_with(origin)) {
      const std::string_view rest = t.substr(origin.size());
      if (rest.empty() || (rest.front() == '/' && plain_rest(rest))) return true;
    }
  }
  if (!sites.x_host.empty()) {
    const std::string prefix = intent_prefix(sites);
    if (t.size() > prefix.size() && t.starts_with(prefix) && plain_rest(t.substr(prefix.size()))) return true;
  }
  return false;
}

bool shares_feed_link(const Sites& sites, std::string_view url) {
  // An empty host would shorten the search text to "/intent/tweet" or "/feed", which matches on
  // other hosts too.
  if (sites.site_host.empty() || sites.x_host.empty()) return false;
  return url.find(sites.x_host + "/intent/tweet") != std::string_view::npos &&
         url.find(sites.site_host + "/feed") != std::string_view::npos;
}

bool may_open_post(const Sites& sites, std::string_view url) {
  if (sites.x_host.empty()) return false;
  const std::string_view t = text::trim(url);
  const std::string prefix = intent_prefix(sites) + "tweet?";
  if (t.size() < prefix.size() || t.size() > post_address_max || !t.starts_with(prefix)) return false;
  return no_char(t, [](char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); });
}

}  // namespace tamboa::card
