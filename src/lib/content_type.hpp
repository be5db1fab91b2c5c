#pragma once
#include <string_view>

namespace tellaro {

// The content type served for an embedded document, from its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace tellaro
