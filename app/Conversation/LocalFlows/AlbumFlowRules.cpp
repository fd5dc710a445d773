/*
 * Decides, without keeping state, which album items are selected, how the send button reads and
 * what a send delivers. The picked list supplies the order throughout, because the set of selected
 * ids is sorted by id and not by pick.
 */
#include "app/Conversation/LocalFlows/AlbumFlowRules.hpp"

#include <algorithm>

namespace zuno::albumFlow {

// Walking the picked list also drops selected ids that are no longer in it.
std::vector<std::string> selectedOrder(const std::vector<PickedChatMedia>& picked, const std::set<std::string>& selected) {
    std::vector<std::string> out;
    for (const auto& m : picked)
        if (selected.contains(m.id)) out.push_back(m.id);
    return out;
}

std::set<std::string> toggled(std::set<std::string> selected, const std::string& id) {
    // Deselecting is tried before the limit is checked, so a full selection can still shrink. With
    // nine selected, tapping a tenth item returns the set unchanged.
    if (selected.erase(id) > 0) return selected;
    if (selected.size() >= maxSelected) return selected;
    selected.insert(id);
    return selected;
}

std::string sendLabel(std::size_t selectedCount) {
    return selectedCount == 0 ? "发送" : "发送(" + std::to_string(selectedCount) + ")";
}

SendPlan planSend(const std::vector<PickedChatMedia>& picked, const std::set<std::string>& selected, bool includeOriginal) {
    // Only what is selected goes: a video the person deselected stays behind.
    auto video = std::find_if(picked.begin(), picked.end(), [&](const PickedChatMedia& m) {
        return m.kind == PickedChatMediaKind::video && selected.contains(m.id);
    });
    // A selected video decides the plan even when photos are selected too; while its file is
    // missing, nothing else is sent in its place.
    if (video != picked.end()) {
        if (video->videoLocalURL) return SendVideo{*video->videoLocalURL};
        return VideoNotReady{};
    }
    std::vector<const PickedChatMedia*> chosen;
    std::vector<Bytes> data;
    for (const auto& m : picked) {
        if (!selected.contains(m.id)) continue;
        chosen.push_back(&m);
        if (m.data) data.push_back(*m.data);
    }
    if (data.size() >= 2) return SendAlbum{std::move(data), includeOriginal};
    if (chosen.empty() || !chosen.front()->data) return NoImageData{};
    return SendPhoto{*chosen.front()->data, includeOriginal ? std::string("image/original") : chosen.front()->mimeHint};
}

} // namespace zuno::albumFlow
