/*
 * Draws two separate pieces of the moments pages: a read-only page naming who may see a post, and
 * the rows of the publish upload queue. Both work on plain values handed in by the caller and
 * change nothing.
 */
#include "app/Moments/MomentVisibilityScreen.hpp"

#include "app/Moments/MomentChrome.hpp"
#include "app/Moments/MomentPalette.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// The set yields its ids in ascending order without duplicates, so the line does not depend on the
// order in which they were added. None for an empty set lets body() leave the whole row out.
std::optional<std::string> MomentVisibilityScreen::viewerLine(const std::string& prefix, const std::set<std::int64_t>& ids) {
    if (ids.empty()) return std::nullopt;
    std::string line = prefix;
    bool first = true;
    for (auto id : ids) {
        if (!first) line += ", ";
        line += std::to_string(id);
        first = false;
    }
    return line;
}

View MomentVisibilityScreen::body() const {
    // The title row is present in every case; the two id rows follow only where viewerLine returns
    // a text.
    Children current{Label(visibilityTitle, "eye").accessibilityIdentifier("MomentVisibilityTitle")};
    if (auto line = viewerLine("允许查看：", allowedViewerIDs)) current.push_back(Text(*line).accessibilityIdentifier("MomentVisibilityAllowed"));
    if (auto line = viewerLine("不可查看：", deniedViewerIDs)) current.push_back(Text(*line).accessibilityIdentifier("MomentVisibilityDenied"));
    View list = List({Section(current, Text("当前可见范围")),
                      Section({Text("朋友圈在客户端仍会做二次过滤，服务端返回后本地再按可见范围裁剪。")
                                   .foregroundColor(NativeMomentColors::secondaryText())},
                              Text("说明"))})
                    .listStyle("insetGrouped")
                    .scrollContentBackgroundHidden();
    return MomentChrome{"可见范围"}.wrap(list).accessibilityIdentifier("MomentVisibilityScreen");
}

// The cast cuts instead of rounding, so 0.996 shows "99%" and an unfinished upload does not read
// as complete.
std::string uploadPercentText(double fraction) { return std::to_string(static_cast<long>(fraction * 100)) + "%"; }

Children MomentUploadQueueRows(const std::vector<MomentUploadQueueRow>& items) {
    Children rows;
    // Returns before the header is added, so an empty queue leaves no lone title behind.
    if (items.empty()) return rows;
    rows.push_back(Text("上传队列").font(Font::caption().weighted("semibold")).foregroundColor(Color::secondaryLabel()));
    for (const auto& item : items) {
        Children top{SystemImage(item.isVideo ? "video" : "photo").foregroundColor(Color::secondaryLabel()),
                     Text(item.title).font(Font::footnote().weighted("semibold")), Spacer()};
        // Tested for presence, not for size: a progress of 0 shows "0%" and an empty bar, while a
        // missing one shows neither.
        if (item.progress)
            top.push_back(Text(uploadPercentText(*item.progress)).font(Font::caption()).foregroundColor(Color::secondaryLabel()));
        Children column{HStack(StackOptions{.spacing = 8}, top)};
        if (item.progress) column.push_back(ProgressView(*item.progress));
        if (!item.detail.empty())
            column.push_back(Text(item.detail).font(Font::caption2()).foregroundColor(ZunoTheme::warning()).textSelection());
        View row = VStack(StackOptions{.spacing = 6, .alignment = Alignment::leading}, column)
                       .accessibilityElement("combine")
                       .accessibilityLabel("上传队列 " + item.title)
                       .accessibilityIdentifier("MomentUploadRow-" + item.id);
        // Keys the row by its item and not by its place, so the rows after a removed item keep
        // their identity.
        row->rekey(item.id);
        rows.push_back(row);
    }
    return rows;
}

} // namespace zuno
