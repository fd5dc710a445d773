/*
 * Builds the header of the moments feed as a stack of layers and puts technical upload failures
 * into words for the user. The body lays the cover or its gradient at the bottom, then adds the
 * spinner and the error capsule when the fields ask for them, then the change-cover capsule and
 * the name with the avatar. Everything is derived from the struct's fields on each call, so the
 * caller refreshes the header by building it with new values.
 */
#include "app/Moments/MomentCoverLabel.hpp"

#include <regex>

#include "app/Conversation/Bubbles/PictureCache.hpp"
#include "app/Moments/MomentAvatar.hpp"
#include "app/Moments/MomentPalette.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

using namespace ui;

// Tries the most specific wording first: an HTTP status anywhere in the text wins over the step it
// came with, so "step=presign status=403" ends in "HTTP 403" and not in the presign message.
// Without a status the first step found in the table decides, and a text with neither is quoted in
// shortened form.
std::string momentCoverFailureText(const std::string& failure) {
    static const std::regex status("status=([0-9]+)");
    std::smatch m;
    if (std::regex_search(failure, m, status)) return "封面上传失败：HTTP " + m[1].str();
    static const std::pair<const char*, const char*> steps[] = {
        {"step=photo_load", "照片读取失败"}, {"step=image_decode", "图片格式不支持"}, {"step=image_compress", "图片压缩失败"},
        {"step=presign", "上传授权失败"},    {"step=confirm", "上传确认失败"},        {"step=update_profile", "封面保存失败"},
    };
    for (const auto& [step, message] : steps)
        if (failure.find(step) != std::string::npos) return std::string("封面上传失败：") + message;
    // The first 24 characters, never a cut one.
    std::string head;
    std::size_t n = 0;
    for (auto g : unicode::graphemes(failure)) {
        // The comparison uses the count before the increment, so 24 graphemes are appended and the
        // loop stops on reaching the 25th. Counting graphemes instead of bytes keeps multi-byte
        // characters and joined emoji whole.
        if (n++ == 24) break;
        head += g;
    }
    return "封面上传失败：" + head;
}

// Bytes that cannot be decoded end up at the same gradient as no cover at all.
View MomentCoverPickerLabel::coverBackground() const {
    if (coverData)
        if (auto picture = decodePicture(*coverData))
            return ImageFromBytes(picture->bytes).resizable().scaledToFill().accessibilityIdentifier("MomentCoverPicture");
    return LinearGradient({NativeMomentColors::coverFallbackTop(), NativeMomentColors::coverFallbackBottom()}, Alignment::topLeading,
                          Alignment::bottomTrailing);
}

View MomentCoverPickerLabel::body() const {
    const auto white = Color::whiteColor();
    // A picture scaled to fill can be larger than the band, so it is clipped to the band's height
    // before the shade goes on top. The shade covers the lower 122 of 236 and darkens downwards,
    // which keeps the white name readable on a bright picture.
    View band = ZStack(StackOptions{.alignment = Alignment::bottom},
                       {coverBackground().frame(FrameSpec{.height = bandHeight, .maxWidth = infinity}).clipped(),
                        LinearGradient({Color::clear(), Color::black().opacity(0.48)}, Alignment::top, Alignment::bottom)
                            .frame(FrameSpec{.height = shadeHeight, .maxWidth = infinity})})
                    .frame(FrameSpec{.height = bandHeight, .maxWidth = infinity});
    Children layers{band};
    // The spinner, the error and the change-cover capsule each take a frame as large as the header
    // with an alignment of their own. Without it they would follow the bottom-trailing alignment
    // of the outer stack.
    if (isUploading)
        layers.push_back(ProgressView()
                             .tint(white)
                             .padding(12)
                             .background(Circle().fill(Color::black().opacity(0.35)))
                             .padding(Edges::top, 72)
                             .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top})
                             .accessibilityIdentifier("MomentCoverUploading"));
    // An empty message counts as no error. The capsule shows the translated words on one line,
    // while the accessibility label keeps the raw failure text. The inset of 108 leaves room for
    // the change-cover capsule in the opposite corner.
    if (errorMessage && !errorMessage->empty())
        layers.push_back(Text(momentCoverFailureText(*errorMessage))
                             .font(Font::system(13, "semibold"))
                             .foregroundColor(white)
                             .lineLimit(1)
                             .minimumScaleFactor(0.86)
                             .padding(Edges::horizontal, 12)
                             .frame(FrameSpec{.height = 30})
                             .background(Capsule().fill(Color::red_().opacity(0.78)))
                             .accessibilityLabel("封面上传失败 " + *errorMessage)
                             .accessibilityIdentifier("MomentCoverError")
                             .padding(EdgeInsets{14, 14, 0, 108})
                             .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading}));
    layers.push_back(HStack(StackOptions{.spacing = 6},
                            {SystemImage("camera.fill").font(Font::system(13, "semibold")),
                             Text("更换封面").font(Font::system(14, "semibold"))})
                         .foregroundColor(white)
                         .padding(Edges::horizontal, 12)
                         .frame(FrameSpec{.height = 32})
                         .background(Capsule().fill(Color::black().opacity(0.42)))
                         .padding(EdgeInsets{14, 0, 0, 14})
                         .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topTrailing}));
    // The row with the avatar ends 20 above the lower edge of the band, and the offset moves the
    // avatar 28 down, so it hangs 8 below the band. Whatever follows the header has to allow for
    // that overlap.
    View avatar = MomentAvatar{displayName, avatarSize, true, avatarURL}
                      .body()
                      .background(RoundedRectangle(6, true).fill(NativeMomentColors::avatarBackground()))
                      .overlay(RoundedRectangle(6, true).stroke(white, 2))
                      .shadow(Color::black().opacity(0.18), 8, 0, 3)
                      .offset(0, 28);
    layers.push_back(VStack(StackOptions{.spacing = 0, .alignment = Alignment::trailing},
                            {Spacer(), HStack(StackOptions{.spacing = 12},
                                              {Text(displayName)
                                                   .font(Font::system(20, "semibold"))
                                                   .foregroundColor(white)
                                                   .lineLimit(1)
                                                   .truncationMode("tail")
                                                   .shadow(Color::black().opacity(0.55), 3, 0, 1)
                                                   .accessibilityIdentifier("MomentCoverName"),
                                               avatar})})
                         .padding(EdgeInsets{0, 0, 20, 16}));
    // The identifier follows from whether cover bytes were given, not from whether they could be
    // decoded.
    return ZStack(StackOptions{.alignment = Alignment::bottomTrailing}, layers)
        .frame(FrameSpec{.height = bandHeight, .maxWidth = infinity})
        .accessibilityIdentifier(coverData ? "MomentCoverLoaded" : "MomentCoverEmpty");
}

} // namespace zuno
