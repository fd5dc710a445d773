#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/ConversationSummary.hpp"
#include "app/Conversation/List/ConversationListRules.hpp"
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

    // The buttons of one of the row's lists of actions (swipes and menu), each taken while the
    // action at its place stays the same (a button's closure reads nothing else of the row).
    enum class Actions { leadingSwipe, trailingSwipe, menu };
    template <class Build>
    std::vector<ui::View> actions(Actions which, const std::vector<conversationList::RowAction>& now, Build build) {
        auto& kept = actions_[static_cast<std::size_t>(which)];
        std::vector<ui::View> out;
        out.reserve(now.size());
        for (std::size_t i = 0; i < now.size(); ++i)
            out.push_back(i < kept.from.size() && kept.from[i] == now[i] ? kept.views[i] : build(now[i]));
        kept.from = now;
        kept.views = out;
        return out;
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
    struct KeptActions {
        std::vector<conversationList::RowAction> from;
        std::vector<ui::View> views;
    };
    std::array<KeptActions, 3> actions_;
};

} // namespace zuno
