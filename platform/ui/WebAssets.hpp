#pragma once
#include <string_view>

namespace zuno::ui {

// The static script and style of the web host's page. They are the only script the page
// runs; screen data reaches it as escaped markup only.
std::string_view webPageScript();
std::string_view webPageStyle();

} // namespace zuno::ui
