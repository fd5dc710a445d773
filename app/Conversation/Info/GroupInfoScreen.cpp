/*
 * Assembles a group's or discussion's settings page from the store's members, permissions,
 * announcement and resources, plus the user's friends as people to invite. When the page appears,
 * its task loads the friends and then refreshes the group's members. Ticked friends are kept as
 * ids until invite turns them into participants and starts a detached request, with inviting_
 * blocking a second one meanwhile. Search text, ticks and the announcement draft are the page's
 * own state; the rest is read from the store on each draw.
 */
#include "app/Conversation/Info/GroupInfoScreen.hpp"

#include <algorithm>

#include "app/App/ConversationFeed.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Conversation/ConversationKind.hpp"
#include "app/Conversation/ConversationPermissionKey.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Info/ConversationInfoPage.hpp"
#include "app/Conversation/Info/ConversationInfoRules.hpp"
#include "app/Conversation/List/ContactAvatar.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "core/Network/Api/SocialRecords.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

using namespace ui;

GroupInfoScreen::GroupInfoScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store)
    : conversation_(std::move(conversation)), store_(std::move(store)) {
    // The editor starts from the group's published announcement.
    const auto& announcements = store_->groupAnnouncements();
    // Looked up by conversation_, as the parameter is already moved from. This runs once, so a
    // later store change doesn't replace text being typed.
    if (auto it = announcements.find(conversation_.id); it != announcements.end()) announcement_.set(it->second);
    observe(*store_);
}

// Replaces the candidates in one assignment at the end, so a draw during the request still sees
// the previous list. Every way out through the code below leaves a list, which is empty when there
// is no client or the request fails.
Task<void> GroupInfoScreen::loadInviteCandidates() {
    // Holds the page until the coroutine finishes, since it writes to inviteCandidates_ after
    // waiting for the server.
    auto me = self();
    auto session = environmentObject<ZunoSession>();
    // Covers two cases at once: no session in the environment, and a session that has no client.
    auto client = session ? session->zuno.get() : nullptr;
    if (!client) {
        inviteCandidates_ = std::vector<ChatParticipant>{};
        co_return;
    }
    // Handed to each conversion below together with the friend's record, to make the participant
    // the page shows.
    const std::string base = session->authBaseURL();
    std::vector<ChatParticipant> candidates;
    try {
        for (const auto& f : co_await client->listFriends()) candidates.push_back(ConversationFeed::participant(f, base));
    } catch (const std::exception&) {
        // Drops whatever was converted before the error, so the page offers the whole list of
        // friends or none. The error ends here and the caller carries on.
        candidates.clear();
    }
    inviteCandidates_ = std::move(candidates);
}

// Order matters here: the running check, then the choice, then the flag. The flag is cleared by
// the detached task alone, so it must not be set on a path that returns without starting one.
void GroupInfoScreen::invite() {
    // The button is disabled during a request as well, but that takes effect with a redraw; this
    // check holds for a tap that comes before it.
    if (*inviting_) return;
    // Ticked ids are matched against the loaded candidates, so an id no longer among them is
    // dropped. If that leaves nobody, no request is made.
    auto invitees = convinfo::chosenInvitees(*inviteCandidates_, *selectedInvitees_);
    if (invitees.empty()) return;
    inviting_ = true;
    auto me = self();
    auto store = store_;
    const auto id = conversation_.id;
    // The lambda gets everything as parameters and captures nothing. Parameters are kept in the
    // coroutine's frame, while captures would live in this temporary lambda, which is gone once
    // the call has returned its task.
    convinfo::startDetached(
        [](std::shared_ptr<GroupInfoScreen> me, std::shared_ptr<ConversationStore> store, std::vector<ChatParticipant> invitees,
           std::int64_t id) -> Task<void> {
            // invitees was moved into the task and is given up here; the page keeps just the ids,
            // which are cleared next.
            co_await store->inviteMembersOnServer(std::move(invitees), id);
            // The ticks go before the flag does, so the invite button stays disabled throughout:
            // first by the running request, then by the empty selection, until someone is ticked
            // again.
            me->selectedInvitees_ = std::set<std::int64_t>{};
            me->inviting_ = false;
        }(me, store, std::move(invitees), id),
        "[GroupInfo]");
}

// Builds one row from left to right, adding the badge and the remove button only where the rules
// call for them. ownID is worked out once in body and passed in, so the rows of one draw agree on
// who the user is.
View GroupInfoScreen::memberRow(const ChatParticipant& member, std::int64_t ownID) {
    auto store = store_;
    const auto id = conversation_.id;
    Children row{ContactAvatar{member.nickname, false, member.avatarURL}.body(),
                 VStack(StackOptions{.alignment = Alignment::leading},
                        {Text(member.nickname).foregroundColor(ZunoTheme::textPrimary()),
                         Text(member.zunoID).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                 Spacer()};
    // Plain members have no badge and get no text. The owner's badge is in the accent colour and
    // an administrator's in the secondary one.
    if (auto badge = convinfo::roleBadge(member))
        row.push_back(Text(*badge)
                          .font(Font::caption())
                          .foregroundColor(member.isOwner ? ZunoTheme::accent() : ZunoTheme::textSecondary())
                          .accessibilityIdentifier("GroupInfoBadge-" + std::to_string(member.id)));
    if (convinfo::showsRemoveControl(member, ownID)) {
        // The id is copied because the tap comes later, when `member`, an element of a list local
        // to body, may no longer exist.
        const auto memberID = member.id;
        row.push_back(Button(SystemImage("minus.circle").foregroundColor(ZunoTheme::warning()),
                             [store, memberID, id] { store->removeMember(memberID, id); })
                          .buttonStyle("borderless")
                          .accessibilityLabel("移除" + member.nickname)
                          .accessibilityIdentifier("GroupInfoRemove-" + std::to_string(member.id)));
    }
    return HStack(std::move(row)).accessibilityIdentifier("GroupInfoMember-" + std::to_string(member.id));
}

// The binding's two closures outlive this call, so they hold the store, the group's id and the key
// by value. `key` decides which permission is read and written, and the switch has no state in the
// page.
View GroupInfoScreen::permissionToggle(const std::string& title, ConversationPermissionKey key, const std::string& identifier) {
    auto store = store_;
    const auto id = conversation_.id;
    // The switch shows the group's stored value (or the default) and writes every change back.
    return Toggle(title, Binding<bool>([store, id, key] { return store->groupPermission(id, key); },
                                       [store, id, key](bool on) { store->setGroupPermission(key, on, id); }))
        .accessibilityIdentifier(identifier);
}

// Expects the complete member list, since whoever is missing from it is offered as someone to
// invite.
View GroupInfoScreen::inviteSection(const std::vector<ChatParticipant>& members) {
    auto me = self();
    const auto id = conversation_.id;
    // Both texts are derived from the group's id and can be selected for copying; they show even
    // when there are no candidates.
    Children rows{Text(store_->groupInviteLink(id))
                      .foregroundColor(ZunoTheme::textPrimary())
                      .textSelection()
                      .accessibilityIdentifier("GroupInfoInviteLink"),
                  Text(ConversationStore::groupQRCodePayload(id))
                      .font(Font::caption())
                      .foregroundColor(ZunoTheme::textSecondary())
                      .textSelection()
                      .accessibilityIdentifier("GroupInfoQRPayload")};
    const auto& ticked = *selectedInvitees_;
    // The members are taken out at each draw and not when the friends are loaded, so a friend who
    // joins disappears from the offer without another request.
    for (const auto& c : convinfo::availableInviteCandidates(*inviteCandidates_, members)) {
        const auto candidateID = c.id;
        rows.push_back(Button(HStack({Text(c.nickname), Spacer(),
                                      SystemImage(ticked.contains(c.id) ? "checkmark.circle.fill" : "plus.circle")})
                                  .foregroundColor(ZunoTheme::textPrimary()),
                              [me, candidateID] {
                                  // Changes a copy and assigns it, so the state gets one new
                                  // value. erase returning 0 means the friend wasn't ticked, so
                                  // the id is added.
                                  auto set = *me->selectedInvitees_;
                                  if (!set.erase(candidateID)) set.insert(candidateID);
                                  me->selectedInvitees_ = std::move(set);
                              })
                           .accessibilityIdentifier("GroupInfoCandidate-" + std::to_string(c.id)));
    }
    // Stays in place with no candidates, disabled, because nothing can be ticked then.
    rows.push_back(Button("邀请选中成员", [me] { me->invite(); })
                       .disabled(ticked.empty() || *inviting_)
                       .accessibilityIdentifier("GroupInfoInvite"));
    return Section(std::move(rows), Text("邀请"));
}

View GroupInfoScreen::body() {
    auto me = self();
    auto store = store_;
    const auto id = conversation_.id;
    const bool isDiscussion = conversation_.kind == ConversationKind::discussion;
    // One list serves the whole draw: the search narrows a copy of it, the header may count it,
    // and the invite section subtracts it from the friends.
    const std::vector<ChatParticipant> members = convinfo::groupMembers(*store_, id);
    // Spaces around the search text are ignored, so typing only spaces still shows everyone.
    const auto filtered = convinfo::filteredMembers(members, *memberSearch_, true);
    // May be null, so each use below checks it. With no member list loaded and a row that says 12,
    // the header shows 12; a row that says -1 shows 0; with neither list nor row, the empty list
    // also gives 0.
    const ConversationSummary* current = store_->conversation(id);
    const std::int64_t ownID = convinfo::ownMemberID(*store_);
    // Until the group's members are read from the server (offline, say), its header counts as
    // the server's conversation list does, like the chat's.
    const std::size_t memberCount = store_->groupMembers().contains(id) || !current
                                        ? members.size()
                                        : static_cast<std::size_t>(std::max<std::int64_t>(current->memberCount, 0));

    Children sections;
    sections.push_back(Section({HStack(StackOptions{.spacing = 12},
                                       {ContactAvatar{conversation_.title, true, ""}.body(),
                                        VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                                               {Text(conversation_.title).font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                                                Text(convinfo::groupInfoSubtitle(conversation_, memberCount))
                                                    .font(Font::caption())
                                                    .foregroundColor(ZunoTheme::textSecondary())
                                                    .accessibilityIdentifier("GroupInfoSubtitle")})})}));
    sections.push_back(Section({NavigationLink(ConversationInfoPage{.kind = ConversationInfoPage::Kind::members}, Label("群成员", "person.3"))
                                    .accessibilityIdentifier("GroupInfoMembersLink"),
                                NavigationLink(ConversationInfoPage{.kind = ConversationInfoPage::Kind::announcement},
                                               Label("群公告", "megaphone"))
                                    .accessibilityIdentifier("GroupInfoAnnouncementLink"),
                                NavigationLink(ConversationInfoPage{.kind = ConversationInfoPage::Kind::management},
                                               Label("群管理", "slider.horizontal.3"))
                                    .accessibilityIdentifier("GroupInfoManagementLink")},
                               Text("管理入口")));
    // A discussion offers conversion where a group has its announcement field, so the two never
    // appear together.
    if (isDiscussion) {
        sections.push_back(Section({Label("轻权限多人聊天，不默认过期，可转为正式群聊。", "person.2.wave.2").foregroundColor(ZunoTheme::textSecondary()),
                                    Button("转为群聊", "person.3.fill", [store, id] { store->convertDiscussionToGroup(id); })
                                        .accessibilityIdentifier("GroupInfoConvert")},
                                   Text("快速讨论")));
    } else {
        sections.push_back(Section({TextField("群公告", announcement_.binding(), true).lineLimit(2, 4).accessibilityIdentifier("GroupInfoAnnouncementField"),
                                    Button("发布公告", "megaphone", [me, store, id] { store->updateGroupAnnouncement(*me->announcement_, id); })
                                        .accessibilityIdentifier("GroupInfoPublish")},
                                   Text("群公告")));
    }
    // The search field is the first row of the section it filters, so it remains on screen when
    // nobody matches and the text can be changed.
    Children memberRows{TextField("搜索成员", memberSearch_.binding()).accessibilityIdentifier("GroupInfoMemberSearch")};
    // Rows are identified by member id, so they keep their identity while the search shortens and
    // lengthens the list.
    memberRows.push_back(ForEach(filtered, [](const ChatParticipant& m) { return m.id; },
                                 [me, ownID](const ChatParticipant& m) { return me->memberRow(m, ownID); }));
    sections.push_back(Section(std::move(memberRows), Text("成员")));
    sections.push_back(Section({permissionToggle("允许成员邀请", ConversationPermissionKey::memberInvite, "GroupInfoAllowInvite"),
                                permissionToggle("允许成员修改名称", ConversationPermissionKey::memberRename, "GroupInfoAllowRename"),
                                permissionToggle("仅管理员发布公告", ConversationPermissionKey::adminAnnouncementOnly,
                                                 "GroupInfoAdminAnnouncement"),
                                permissionToggle("仅管理员管理文件", ConversationPermissionKey::adminFileManageOnly,
                                                 "GroupInfoAdminFiles")},
                               Text("权限")));
    // Capturing by reference is fine because the helper is called only while this body runs. The
    // items are copied into the destination, so an opened list shows what the store had at that
    // draw.
    auto resource = [&](const std::string& title, const std::string& icon, ConversationStore::ResourceKind kind, const std::string& identifier) {
        return NavigationLink(ConversationInfoPage{.kind = ConversationInfoPage::Kind::resources, .title = title, .items = store_->resourceItems(id, kind)},
                              Label(title, icon))
            .accessibilityIdentifier(identifier);
    };
    sections.push_back(Section({resource("图片和视频", "photo.on.rectangle", ConversationStore::ResourceKind::media, "GroupInfoMedia"),
                                resource("文件", "folder", ConversationStore::ResourceKind::files, "GroupInfoFiles"),
                                resource("链接和位置", "link", ConversationStore::ResourceKind::links, "GroupInfoLinks")},
                               Text("资料浏览")));
    // Passes the full list, not `filtered`: otherwise a search for one member would make the other
    // friends in the group look like people to invite.
    sections.push_back(inviteSection(members));
    sections.push_back(Section({Button(HStack({Text("群聊免打扰"), Spacer(), SystemImage(current && current->isMuted ? "bell.slash.fill" : "bell")})
                                           .foregroundColor(ZunoTheme::textPrimary()),
                                       [store, id] { store->toggleMute(id); })
                                    .accessibilityIdentifier("GroupInfoMute")},
                               Text("通知")));
    sections.push_back(Section({Button("清空聊天记录", "trash", [store, id] { store->clearMessages(id); }, ButtonRole::destructive)
                                    .accessibilityIdentifier("GroupInfoClear")},
                               Text("聊天记录")));
    // leaveGroup is called on the tap, not while drawing, and its task runs detached so that it
    // isn't tied to this page staying open.
    Children exits{Button("退出群聊", [store, id] { convinfo::startDetached(store->leaveGroup(id), "[GroupInfo]"); }, ButtonRole::destructive)
                       .accessibilityIdentifier("GroupInfoLeave")};
    // Dissolving is offered for groups alone; a discussion can just be left.
    if (!isDiscussion)
        exits.push_back(Button("解散群聊", [store, id] { convinfo::startDetached(store->dissolveGroup(id), "[GroupInfo]"); }, ButtonRole::destructive)
                            .accessibilityIdentifier("GroupInfoDissolve"));
    // Tells the user that leaving has been recorded in the store. The rest of the page is drawn as
    // before.
    if (store_->leftGroupIDs().contains(id))
        exits.push_back(Text("你已退出群聊").foregroundColor(ZunoTheme::textSecondary()).accessibilityIdentifier("GroupInfoLeftNotice"));
    sections.push_back(Section(std::move(exits)));

    return List(std::move(sections))
        .navigationTitle(convinfo::groupInfoTitle(conversation_))
        .accessibilityIdentifier("GroupInfoScreen")
        .task([me, store, id]() -> Task<void> {
            // Friends first, then members. A failed friends request is absorbed inside
            // loadInviteCandidates, so the member refresh still gets its turn; the order doesn't
            // affect who is offered, as members are subtracted when drawing.
            co_await me->loadInviteCandidates();
            co_await store->refreshGroupMembers(id);
        });
}

} // namespace zuno
