/*
 * Draws the tray of media waiting to be sent: a scrolling row of tiles above a row with the
 * full-size toggle, the caption field and the send button. The tray builds a tile per item and
 * gives it callbacks bound to that item's id, so a tap travels from tile to tray to the owner's
 * remove or move. The list itself is never changed here; the tray shows the new order when it is
 * built again with the owner's updated media.
 */
#include "app/Conversation/LocalFlows/PendingMediaTray.hpp"

#include "app/Conversation/Bubbles/PictureCache.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// The index counts from 0 and is shown from 1: the first tile has index 0, badge "1" and a label
// ending in 1. The accessibility identifiers use the item id instead, so they stay with the item
// when it moves.
View PendingMediaTile::body() const {
    const auto corner = ShapeSpec::rounded(7, true);
    // An item without data, such as a video that carries just a file path, takes the placeholder
    // branch too. Both branches end at the same square size, so the row stays even whatever the
    // picture's proportions.
    View thumbnail = EmptyView();
    // Only bytes that decode are drawn; anything else shows the placeholder square.
    if (auto picture = item.data ? decodePicture(*item.data) : std::nullopt)
        thumbnail = ImageFromBytes(picture->bytes).resizable().scaledToFill().frame(side, side);
    else
        thumbnail = ZStack({ColorView(ZunoTheme::panelElevated()), SystemImage("photo").foregroundColor(ZunoTheme::textSecondary())})
                        .frame(side, side);
    View badge = Text(std::to_string(index + 1))
                     .font(Font::caption2().weighted("bold"))
                     .monospacedDigit()
                     .foregroundColor(Color::whiteColor())
                     .padding(EdgeInsets{3, 6, 3, 6})
                     .background(Capsule().fill(Color::black().opacity(0.45)))
                     .padding(5)
                     .accessibilityIdentifier("PendingMediaIndex-" + item.id);
    // Clipping comes first, because scaledToFill may draw past the square. The outline and badge
    // are laid over the clipped picture.
    View picture = thumbnail.clipShape(corner)
                       .overlay(Shape(corner).stroke(Color::whiteColor().opacity(0.25), 1).frame(side, side))
                       .overlay(badge, Alignment::bottomLeading);
    // The offset pushes the button 7 points right and 7 up, so it sits across the corner. It is
    // therefore stacked beside the picture in the ZStack and not placed inside the clipped
    // thumbnail.
    View removeButton = Button(SystemImage("xmark.circle.fill")
                                   .font(Font::system(19, "bold"))
                                   .foregroundColor(Color::whiteColor())
                                   .background(Circle().fill(Color::black().opacity(0.62))),
                               remove)
                            .buttonStyle("plain")
                            .accessibilityLabel("移除")
                            .accessibilityIdentifier("PendingMediaRemove-" + item.id)
                            .offset(7, -7);
    // Moves are blocked at the ends of the row. With count 3, index 0 cannot go left and index 2
    // cannot go right; a single item has both moves disabled.
    return ZStack(StackOptions{.alignment = Alignment::topTrailing}, {picture, removeButton})
        .contextMenu({Button("前移", "arrow.left", moveLeft).disabled(index == 0),
                      Button("后移", "arrow.right", moveRight).disabled(index == count - 1),
                      Button("移除", "trash", remove, ButtonRole::destructive)})
        .accessibilityLabel(label(index))
        .accessibilityIdentifier("PendingMedia-" + item.id);
}

View PendingMediaTray::body() const {
    Children tiles;
    const int count = static_cast<int>(media.size());
    for (int i = 0; i < count; ++i) {
        const auto& item = media[static_cast<std::size_t>(i)];
        // Copied so that the callbacks own their id. Naming the item by id and not by index keeps
        // a late tap on the right item after the list has changed.
        const std::string id = item.id;
        // The init-captures copy the functions out of the tray, so the handlers hold no pointer to
        // this short-lived struct. A move passes -1 for one place left and 1 for one place right.
        tiles.push_back(PendingMediaTile{item, i, count, [remove = remove, id] { remove(id); }, [move = move, id] { move(id, -1); },
                                         [move = move, id] { move(id, 1); }}
                            .body()
                            .id(id));
    }
    const bool original = sendOriginal.get();
    const Color originalColor = original ? ZunoTheme::primary() : ZunoTheme::textSecondary();
    // A local copy of the binding for the same reason: the handler captures it and not the tray.
    auto flag = sendOriginal;
    View originalButton = Button(HStack(StackOptions{.spacing = 5},
                                        {SystemImage(original ? "checkmark.circle.fill" : "circle"), Text("原图")})
                                     .font(Font::caption().weighted("semibold"))
                                     .foregroundColor(originalColor)
                                     .padding(Edges::horizontal, 10)
                                     .frame(FrameSpec{.height = 34})
                                     .background(Capsule().fill(ZunoTheme::panel().opacity(0.82))),
                                 [flag] { flag.set(!flag.get()); })
                              .buttonStyle("plain")
                              .fixedSize()
                              .accessibilityLabel("原图")
                              .accessibilityIdentifier("PendingMediaOriginal");
    View captionField = TextField("添加说明", caption)
                            .textFieldStyle("plain")
                            .font(Font::subheadline())
                            .padding(Edges::horizontal, 10)
                            .frame(FrameSpec{.height = 34, .maxWidth = infinity})
                            .background(Capsule().fill(ZunoTheme::panel().opacity(0.82)))
                            .accessibilityIdentifier("PendingMediaCaption");
    // The number is the count of pending items. An empty list shows 0 and disables the button.
    View sendButton = Button(HStack(StackOptions{.spacing = 5},
                                    {Text(std::to_string(count)).font(Font::caption().weighted("bold")).monospacedDigit(),
                                     SystemImage("arrow.up").font(Font::system(14, "bold"))})
                                 .foregroundColor(ZunoTheme::onPrimary())
                                 .frame(FrameSpec{.height = 34, .minWidth = 52})
                                 .background(Capsule().fill(ZunoTheme::primary())),
                             send)
                          .buttonStyle("plain")
                          .fixedSize()
                          .disabled(media.empty())
                          .accessibilityLabel("发送待发送图片")
                          .accessibilityIdentifier("PendingMediaSend");
    return VStack(StackOptions{.spacing = 8},
                  {ScrollView(ScrollOptions{.horizontal = true, .showsIndicators = false},
                              {HStack(StackOptions{.spacing = 8, .alignment = Alignment::bottom}, std::move(tiles))
                                   .padding(EdgeInsets{2, 14, 2, 14})}),
                   HStack(StackOptions{.spacing = 8}, {originalButton, captionField, sendButton}).padding(Edges::horizontal, 14)})
        .padding(EdgeInsets{9, 0, 8, 0})
        .background(ZunoTheme::panel().opacity(0.9))
        .overlay(Rectangle().fill(ZunoTheme::separator().opacity(0.35)).frame(FrameSpec{.height = 1, .maxWidth = infinity}),
                 Alignment::top)
        .accessibilityIdentifier("PendingMediaTray");
}

} // namespace zuno
