#pragma once
// The content type a served file gets: from the bytes where their signature
// is known, else from the path's extension.
#include <string_view>

namespace tamboa::assets {

std::string_view content_type(std::string_view path, std::string_view bytes);

}  // namespace tamboa::assets
