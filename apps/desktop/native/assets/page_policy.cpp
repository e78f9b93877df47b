/*
 * Adds script hashes to a content security policy by splitting it into directives, extending one
 * and joining them again. Directives and sources keep their order, while runs of white space and
 * empty directives vanish, so the text may change even when no hash is given.
 */
#include "desktop/native/assets/page_policy.hpp"

#include <algorithm>

namespace tamboa::assets {

namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool is_policy_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_policy_space(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !is_policy_space(text[pos])) ++pos;
    if (pos > start) out.emplace_back(text.substr(start, pos - start));
  }
  return out;
}

std::vector<Directive> parse(std::string_view policy) {
  std::vector<Directive> out;
  std::size_t pos = 0;
  while (pos <= policy.size()) {
    // Without a further ';' the end is the policy's size, and the next `pos` lies one past it,
    // which stops the loop.
    const std::size_t end = std::min(policy.find(';', pos), policy.size());
    std::vector<std::string> parts = words(policy.substr(pos, end - pos));
    if (!parts.empty()) {
      Directive d{std::move(parts.front()), {}};
      d.sources.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
      out.push_back(std::move(d));
    }
    pos = end + 1;
  }
  return out;
}

}  // namespace

std::string page_policy(std::string_view policy, const std::vector<std::string_view>& hashes) {
  std::vector<Directive> directives = parse(policy);
  auto script = std::find_if(directives.begin(), directives.end(),
                             [](const Directive& d) { return d.name == "script-src"; });
  if (script == directives.end()) {
    directives.push_back({"script-src", {}});
    // The push may move the elements, so the iterator is taken anew.
    script = directives.end() - 1;
  }
  // "default-src 'none'" with one hash H becomes "default-src 'none'; script-src 'self' H".
  if (std::find(script->sources.begin(), script->sources.end(), "'self'") == script->sources.end()) {
    script->sources.insert(script->sources.begin(), "'self'");
  }
  for (std::string_view h : hashes) script->sources.emplace_back(h);

  std::string out;
  for (const Directive& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

}  // namespace tamboa::assets
