/*
 * Wraps a plain list with one fixed message in a titled navigation stack.
 */
#include "app/VideoFeed/VideoCommentSheet.hpp"

namespace zuno {

using namespace ui;

View VideoCommentSheet() {
    return NavigationStack(List({Text("暂时无法加载评论")}).listStyle("plain").navigationTitle("评论"))
        .accessibilityIdentifier("VideoCommentSheet");
}

} // namespace zuno
