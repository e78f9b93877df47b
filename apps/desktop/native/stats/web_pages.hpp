#pragma once
// Which web addresses the pages may have opened: pages of the program's
// own site and X intents (open_url), and X post intents (the card's post).
#include <string>
#include <string_view>

namespace tamboa::card {

inline constexpr std::size_t page_address_max = 2000;
inline constexpr std::size_t post_address_max = 1800;

// Host names, settings of the build. An empty host accepts nothing.
struct Sites {
  std::string site_host;  // the program's web site
  std::string x_host;
};

// The build's hosts: the feed site's host (the program's web site) and
// TAMBOA_X_HOST.
Sites built_in_sites();

// open_url's rule, on the text trimmed of Unicode white space: 1 to 2000
// bytes without control or white space characters, then either the site
// origin alone or followed by "/" and no "@" or "\", or the X intent
// prefix followed by something without "@" or "\".
bool may_open_page(const Sites& sites, std::string_view url);

// An X post intent that carries the feed link: it completes the
// "share-link" quest.
bool shares_feed_link(const Sites& sites, std::string_view url);

// open_card_post's rule, on the trimmed text: the X post-intent prefix
// ("https://<x host>/intent/tweet?"), at most 1800 bytes, no control
// character.
bool may_open_post(const Sites& sites, std::string_view url);

}  // namespace tamboa::card
