/*
 * Draws a placeholder tile from a kind text by looking it up in one small table of gradient
 * colours, symbol and caption. The colour, icon and title methods repeat that lookup, with a
 * fallback apiece for a kind the table lacks, and body() stacks their results. A new kind
 * therefore needs just a new table row.
 */
#include "app/Conversation/LocalFlows/LocalPhotoPreview.hpp"

#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

namespace {
struct Look {
    const char* kind;
    Color from, to;
    const char* icon;
    const char* title;
};
// Compares the whole text, case included: "picked:video" finds a row, "picked:Video" gives null.
// The table is static, so the returned pointer stays valid after the call.
const Look* lookOf(const std::string& kind) {
    static const Look looks[] = {
        {"camera:pending", Color::rgb(0.15, 0.18, 0.20), Color::rgb(0.52, 0.68, 0.56), "camera.fill", "拍摄"},
        {"picked:video", Color::rgb(0.12, 0.17, 0.24), Color::rgb(0.45, 0.34, 0.68), "video.fill", "视频"},
        {"picked:photo", Color::rgb(0.18, 0.39, 0.45), Color::rgb(0.48, 0.76, 0.66), "photo.fill", "相册"},
    };
    for (const auto& l : looks)
        if (kind == l.kind) return &l;
    return nullptr;
}
} // namespace

std::pair<Color, Color> LocalPhotoPreview::colors() const {
    if (auto l = lookOf(kind)) return {l->from, l->to};
    return {ZunoTheme::primary().opacity(0.35), ZunoTheme::accent().opacity(0.7)};
}

std::string LocalPhotoPreview::icon() const {
    auto l = lookOf(kind);
    return l ? l->icon : "photo";
}

std::string LocalPhotoPreview::title() const {
    auto l = lookOf(kind);
    return l ? l->title : "图片";
}

View LocalPhotoPreview::body() const {
    const auto [from, to] = colors();
    return ZStack({LinearGradient({from, to}, Alignment::topLeading, Alignment::bottomTrailing).clipShape(ShapeSpec::rounded(10, true)),
                   SystemImage(icon()).font(Font::title2().weighted("semibold")).foregroundColor(Color::rgb(1, 1, 1, 0.9)),
                   Text(title())
                       .font(Font::caption().weighted("bold"))
                       .foregroundColor(Color::rgb(1, 1, 1))
                       .padding(8)
                       .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::bottomLeading})});
}

} // namespace zuno
