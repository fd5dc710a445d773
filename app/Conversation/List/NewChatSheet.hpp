#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/List/NewChatFlow.hpp"
#include "core/Network/Api/SocialRecords.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;
class ZunoSession;

// The sheet through which a new chat, discussion or group is started from the friend list,
// users are found and asked to be friends, codes are scanned and invitations shared. New
// conversations go into the shared store; the sheet then closes and the list shows them.
class NewChatSheet : public ui::Component {
public:
    // The add-friend flow reads its friends again every `friendRefresh` while it shows.
    static ui::View make(NewChatFlow flow, std::shared_ptr<ConversationStore> store,
                         std::chrono::steady_clock::duration friendRefresh);

    NewChatSheet(NewChatFlow flow, std::shared_ptr<ConversationStore> store, std::chrono::steady_clock::duration friendRefresh);
    ui::View body() override;

    // Loading.
    Task<void> loadContacts();
    // Reads the friends again, keeping what shows when the read fails.
    Task<void> reloadContacts();
    Task<void> loadMyQRCodeProfile();
    std::string myQRCodePayload() const;
    // A picked picture (its file) read for a code.
    Task<void> scanPickedPhoto(std::optional<std::string> item);

    // Picking and creating.
    bool canConfirm() const;
    Task<void> confirm();

    // Friend search and requests.
    Task<void> searchFriendCandidates();
    Task<void> requestFriend(UserSearchResult candidate);

    // Scanned codes.
    Task<void> handleScannedCode(std::string payload);

    NewChatFlow flow() const { return flow_; }
    const std::vector<ChatParticipant>& contacts() const { return *contacts_; }
    const std::set<std::int64_t>& selected() const { return *selected_; }
    const std::optional<std::string>& newChatError() const { return *newChatError_; }
    const std::string& scanState() const { return *scanState_; }
    const std::optional<UserSearchResult>& scanPreview() const { return *scanPreview_; }
    const std::vector<UserSearchResult>& friendCandidates() const { return *friendCandidates_; }
    const std::set<std::int64_t>& sentFriendRequestUserIDs() const { return *sentFriendRequestUserIDs_; }
    const std::string& myQRCodeName() const { return *myQRCodeName_; }
    const std::string& myQRCodeHandle() const { return *myQRCodeHandle_; }

private:
    std::shared_ptr<ZunoSession> session() const;
    std::shared_ptr<NewChatSheet> self() { return std::static_pointer_cast<NewChatSheet>(shared_from_this()); }
    void spawn(Task<void> work);
    // Closes this sheet if it is still on screen; a late answer never closes a sheet opened since.
    void closeIfShown();

    Task<void> startDirectChat(ChatParticipant contact);
    void tapContact(const ChatParticipant& contact, bool multiple);

    // Sections by flow.
    ui::Children sections();
    ui::View nameSection();
    ui::View contactPickerSection(bool multiple);
    ui::View contactRow(const ChatParticipant& contact, bool multiple);
    ui::View errorLine();
    ui::Children addFriendSections();
    ui::View candidateCard(const UserSearchResult& user);
    ui::Children scanSections();
    ui::Children inviteSections();
    ui::View myQRCodeSheet();

    // The server's friends as the pickers list them; none when they could not be read.
    Task<std::optional<std::vector<ChatParticipant>>> readFriends();

    NewChatFlow flow_;
    std::shared_ptr<ConversationStore> store_;
    std::chrono::steady_clock::duration friendRefresh_;
    bool reloadingContacts_ = false;
    ui::State<std::string> title_{std::string("今晚吃什么")};
    ui::State<std::set<std::int64_t>> selected_;
    ui::State<std::string> searchText_{std::string()};
    ui::State<std::set<std::int64_t>> sentFriendRequestUserIDs_;
    ui::State<bool> scanTorchOn_{false};
    ui::State<std::string> scanState_{std::string("准备扫码")};
    ui::State<std::string> scanPayload_{std::string()};
    ui::State<std::optional<UserSearchResult>> scanPreview_;
    ui::State<std::optional<std::string>> scanPhotoItem_;
    ui::State<bool> showsScanPhotoPicker_{false};
    ui::State<bool> showsMyQRCode_{false};
    ui::State<std::string> myQRCodeName_{std::string("我")};
    ui::State<std::string> myQRCodeHandle_{std::string()};
    ui::State<std::vector<ChatParticipant>> contacts_;
    ui::State<std::vector<UserSearchResult>> friendCandidates_;
    ui::State<bool> isLoadingContacts_{false};
    ui::State<bool> isSearchingFriend_{false};
    ui::State<std::optional<std::string>> newChatError_;
    bool shown_ = false;
};

} // namespace zuno
