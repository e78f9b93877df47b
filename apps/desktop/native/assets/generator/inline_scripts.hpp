#pragma once
// The inline scripts of a page: the text between each `<script>` tag that
// has no `src` and its `</script>`, exactly as the browser hashes it.
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::asset_generator {

std::vector<std::string_view> inline_scripts(std::string_view html);

}  // namespace tamboa::asset_generator
