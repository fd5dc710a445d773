/*
 * Turns each string into a capsule button and lays the buttons out in a five-column grid; the
 * string serves as label, identity and tap argument at once.
 */
#include "app/Conversation/Composer/FlexibleTagRow.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View FlexibleTagRow::body() const {
    Children tags;
    for (const auto& item : items) {
        View label = Text(item)
                         .font(Font::caption().weighted("semibold"))
                         .lineLimit(1)
                         .minimumScaleFactor(0.75)
                         .frame(FrameSpec{.maxWidth = infinity, .minHeight = 30})
                         .foregroundColor(ZunoTheme::textPrimary())
                         .background(ShapeSpec::capsule(), ZunoTheme::panelElevated());
        // The handler captures copies of the action and the text, so a tap does not depend on this
        // struct still existing.
        View tag = Button(label, [act = action, item] {
            if (act) act(item);
        });
        tag->id = item;
        tags.push_back(tag);
    }
    return LazyVGrid(std::vector<GridColumn>(5, GridColumn::flexible()), 8, std::move(tags));
}

} // namespace zuno
