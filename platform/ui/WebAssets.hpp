#pragma once
#include <string_view>

namespace zuno::ui {

// The static script and style of the web host's page. They are the only script the page
// runs; screen data reaches it as escaped markup only.
std::string_view webPageScript();
std::string_view webPageStyle();
// The page's icon, drawn under the secret address so the browser asks nowhere else for one.
std::string_view webPageIcon();
// The icon font the symbols are drawn with (Debian's fonts-material-design-icons-iconfont).
std::string_view symbolFontPath();

} // namespace zuno::ui
