#pragma once
#include <optional>
#include <string>

#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/View.hpp"

namespace zuno {

// The parts of a conversation row that a redraw of the same row takes as they were drawn while
// what they show stays the same: the host then neither builds them again nor compares them for
// the page. Kept with the row while it stays drawn; each part stands in the same place of every
// drawing (a node kept keeps its place's identity).
class ConversationRowParts {
public:
    // The avatar of `c`, as `build` draws it.
    template <class Build>
    ui::View avatar(const ConversationSummary& c, Build build) {
        return keep(avatarOf_, avatar_, c.kind, c.title, c.avatarURL, build);
    }
    // The title line and the preview of `c`, as `build` draws them.
    template <class Build>
    ui::View titleLines(const ConversationSummary& c, Build build) {
        return keep(linesOf_, lines_, c.kind, c.title, c.preview, build);
    }

private:
    // What a part was drawn from: the conversation's kind, title and one more text.
    struct Shown {
        ConversationKind kind;
        std::string title, other;
    };
    template <class Build>
    static ui::View keep(std::optional<Shown>& of, ui::View& view, ConversationKind kind, const std::string& title,
                         const std::string& other, Build& build) {
        if (!of || of->kind != kind || of->title != title || of->other != other) {
            view = build();
            of = Shown{kind, title, other};
        }
        return view;
    }

    std::optional<Shown> avatarOf_, linesOf_;
    ui::View avatar_, lines_;
};

} // namespace zuno
