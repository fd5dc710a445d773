#include "app/Moments/MomentViewerPickerScreen.hpp"

#include "app/Moments/MomentAvatar.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

std::vector<std::pair<std::int64_t, std::string>> MomentViewerPickerScreen::defaultViewers() {
    return {{11, "张三"}, {12, "李四"}, {13, "王五"}, {15, "Alice"}, {16, "妈妈"}};
}

View MomentViewerPickerScreen::body() const {
    const auto selected = selectedViewerIDs.get();
    auto binding = selectedViewerIDs;
    return List({ForEach(viewers, [](const auto& v) { return v.first; },
                         [&](const std::pair<std::int64_t, std::string>& v) {
                             const bool on = selected.contains(v.first);
                             return Button(HStack({MomentAvatar{v.second, 36}.body(), Text(v.second), Spacer(),
                                                   SystemImage(on ? "checkmark.circle.fill" : "circle")
                                                       .foregroundColor(on ? ZunoTheme::accent() : ZunoTheme::textSecondary())})
                                               .contentShape(ShapeSpec::rectangle()),
                                           [binding, id = v.first] {
                                               auto ids = binding.get();
                                               if (!ids.erase(id)) ids.insert(id);
                                               binding.set(std::move(ids));
                                           })
                                 .foregroundColor(ZunoTheme::textPrimary())
                                 .accessibilityIdentifier("MomentViewer-" + std::to_string(v.first));
                         })})
        .navigationTitle("选择联系人")
        .accessibilityIdentifier("MomentViewerPickerScreen");
}

} // namespace zuno
