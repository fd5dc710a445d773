#pragma once
#include <string>
#include <string_view>

namespace zuno::web {

// A name the page gave a file, made safe to create in a directory of ours: the last path
// component only, no control or separator characters, valid UTF-8, no leading dots, at most
// 120 bytes; an extension from the MIME type when it has none ("file" when nothing is left).
std::string safeFileName(std::string_view pageName, std::string_view mimeType);

} // namespace zuno::web
