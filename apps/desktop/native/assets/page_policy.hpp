#pragma once
// The content security policy a page is served under: the configured policy
// with the page's hash sources added to "script-src".
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::assets {

// `policy` is "directive source source; directive source ...". The hashes
// follow the sources "script-src" already has ("'self'" first when it has
// none); a policy without "script-src" gains one at the end.
std::string page_policy(std::string_view policy, const std::vector<std::string_view>& hashes);

}  // namespace tamboa::assets
