#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/HtmlRenderer.hpp"

namespace zuno::ui::testing {

// The page as the browser holds it, for the markup our renderer writes: an element tree that
// takes the web host's patches the way the page script applies them, and writes itself back
// out byte for byte. A redraw sent as patches must leave it equal to the page written whole.
class PageModel {
public:
    explicit PageModel(std::string_view appHtml);
    ~PageModel();
    void apply(const std::vector<HtmlPatch>& patches);
    std::string html() const;

    struct Element;

private:
    std::unique_ptr<Element> root_;
};

} // namespace zuno::ui::testing
