// The call screens: their phases, texts and controls by table, then the screen driven headlessly
// through connect, the switches, minimising and the hang-up that leaves a call record.
#include <gtest/gtest.h>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/LocalFlows/CallExperienceRules.hpp"
#include "app/Conversation/LocalFlows/ChatLocalFlowSheet.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

namespace zuno {
namespace {

using namespace convtest;
using namespace ui;

TEST(CallExperienceRules, PhasesAndTheirTexts) {
    std::string state = callFlow::idle;
    std::vector<std::string> seen{state};
    std::vector<std::string> titles{callFlow::connectTitle(state)};
    // Three presses although two reach the connected phase: the third shows that connecting again
    // changes nothing, which is why the last two states are equal.
    for (int press = 0; press < 3; ++press) {
        state = callFlow::afterConnect(state);
        seen.push_back(state);
        titles.push_back(callFlow::connectTitle(state));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"待呼叫", "呼叫中", "通话中", "通话中"}));
    // The button title changes only once, from 呼叫 to 接通, and stays 接通 even when the call is
    // already connected.
    EXPECT_EQ(titles, (std::vector<std::string>{"呼叫", "接通", "接通", "接通"}));

    struct Case {
        std::string state;
        bool group;
        std::string subtitle;
    };
    // Whether the chat is a group matters only while ringing. The idle and connected rows come in
    // pairs with the same text to pin that down.
    for (const auto& c : std::vector<Case>{{"待呼叫", true, "准备发起呼叫"},
                                           {"待呼叫", false, "准备发起呼叫"},
                                           {"呼叫中", true, "正在邀请群成员"},
                                           {"呼叫中", false, "等待对方接听"},
                                           {"通话中", true, "00:28 · 网络良好 · 端到端加密"},
                                           {"通话中", false, "00:28 · 网络良好 · 端到端加密"}})
        EXPECT_EQ(callFlow::subtitle(c.state, c.group), c.subtitle) << c.state << c.group;
    EXPECT_EQ(callFlow::captionLine("呼叫中"), "等待接通后显示实时字幕。");
    EXPECT_EQ(callFlow::captionLine("通话中"), "张三：这个版本我看到了，右上角现在只剩图标。");
}

TEST(CallExperienceRules, ControlsByCallAndSwitches) {
    using C = callFlow::Control;
    // Each entry gives the label, the symbol, whether it is drawn active and the name of the
    // switch it flips. An empty name means the control has no switch behind it. With default
    // switches only the speaker is on.
    EXPECT_EQ(callFlow::controls(false, {}), (std::vector<C>{{"静音", "mic", false, "muted"},
                                                             {"免提", "speaker.wave.2.fill", true, "speakerEnabled"},
                                                             {"字幕", "captions.bubble", false, "liveCaptionEnabled"},
                                                             {"转视频", "video", false, ""},
                                                             {"加人", "person.badge.plus", false, ""},
                                                             {"消息", "message", false, ""}}));
    // Sets every switch shown here against its default, so each control has to react. Captions
    // keep their symbol and change only the active flag, while mute, speaker and camera change
    // both. A video call also swaps the last three controls for camera ones.
    const callFlow::Switches flipped{.muted = true, .speakerEnabled = false, .liveCaptionEnabled = true, .cameraOff = true};
    EXPECT_EQ(callFlow::controls(true, flipped), (std::vector<C>{{"静音", "mic.slash.fill", true, "muted"},
                                                                {"免提", "speaker", false, "speakerEnabled"},
                                                                {"字幕", "captions.bubble", true, "liveCaptionEnabled"},
                                                                {"关闭画面", "video.slash.fill", true, "cameraOff"},
                                                                {"翻转", "arrow.triangle.2.circlepath.camera", false, ""},
                                                                {"共享", "rectangle.on.rectangle", false, ""}}));
    // The first six heights climb by 6 from 12 to 36 and then start again: bar 4 is 36, bar 5 is
    // 12. Every third bar is primary. As the list ends at 15 and 18 is absent, the test also
    // limits the bar count to 16, 17 or 18.
    std::vector<double> heights;
    std::vector<int> primary;
    for (int i = 0; i < callFlow::waveformBarCount; ++i) {
        heights.push_back(callFlow::waveformBar(i).height);
        if (callFlow::waveformBar(i).primary) primary.push_back(i);
    }
    EXPECT_EQ(std::vector<double>(heights.begin(), heights.begin() + 6), (std::vector<double>{12, 18, 24, 30, 36, 12}));
    EXPECT_EQ(primary, (std::vector<int>{0, 3, 6, 9, 12, 15}));
}

// Opens the call flow for either a direct chat or a group, over one store shared by all sheets of
// a test, so call records left by one sheet are still there for the next.
class CallScreen : public ::testing::Test, public StoreFixture {
protected:
    void SetUp() override {
        // The group row starts as a direct one and must be turned into a group before makeStore,
        // since the vector passed there takes copies of both rows.
        group.isGroup = true;
        group.kind = ConversationKind::group;
        store = makeStore(std::vector<ConversationSummary>{direct, group}, std::vector<ChatMessage>{});
    }
    // The host is handed the only lasting reference to the sheet. Closing is merely counted, so
    // tests see a dismissal as a change in dismissals.
    std::unique_ptr<TestHost> open(MoreAction action, const ConversationSummary& conversation) {
        auto sheet = std::make_shared<ChatLocalFlowSheet>(ChatLocalFlow{action}, conversation, store, [this] { ++dismissals; },
                                                          ChatLocalFlowSheet::Options{.uiTests = true});
        return std::make_unique<TestHost>(sheet);
    }
    // A control is drawn active when its symbol's circle takes the brand colour.
    static bool active(TestHost& t, const std::string& control) {
        // The colour sits on the image and the id on something around it, so the search starts at
        // each image and climbs the parents until it meets the control's id.
        for (auto* n : t.findAll(Query::byKind(Kind::image)))
            for (Node* p = n; p; p = p->parent)
                if (p->accessibilityId == "CallControl-" + control) {
                    const auto* background = n->mod("background");
                    // The background modifier holds a view of its own, and the colour is in that
                    // view's fill. If either is missing the control counts as inactive, not as an
                    // error.
                    const auto* fill = background && background->view ? background->view->mod("fill") : nullptr;
                    return fill && fill->colors.at(0) == ZunoTheme::primary();
                }
        // Without this failure a mistyped or vanished control would return false and satisfy every
        // EXPECT_FALSE that uses this helper.
        ADD_FAILURE() << "no control " << control;
        return false;
    }

    ConversationSummary direct = directRow(7, "Bob", 2);
    ConversationSummary group = directRow(8, "周末小组");
    std::shared_ptr<ConversationStore> store;
    int dismissals = 0;
};

TEST_F(CallScreen, HangingUpInAnyPhaseLeavesOneRecordOfTheCallsKind) {
    struct Case {
        MoreAction action;
        int connects;
        MessageKind kind;
        std::string text;
    };
    // The two rows cover the extremes: hanging up before any connect, and after two presses, which
    // takes the call through ringing to connected. Both records say 00:00, whatever time the
    // connected screen shows.
    for (const auto& c : std::vector<Case>{{MoreAction::voiceCall, 0, MessageKind::voice, "语音通话 00:00"},
                                           {MoreAction::videoCall, 2, MessageKind::video, "视频通话 00:00"}}) {
        // Both rounds write to chat 7, so the count is taken afresh: the first goes from 0 to 1,
        // the second from 1 to 2.
        const auto before = store->visibleMessages(7).size();
        auto t = open(c.action, direct);
        EXPECT_FALSE(t->exists(Query::byText("关闭"))) << "no way out but hanging up";
        for (int i = 0; i < c.connects; ++i) ASSERT_TRUE(t->tap(Query::byId("CallConnect")));
        const auto dismissed = dismissals;
        ASSERT_TRUE(t->tap(Query::byId("CallHangUp")));
        EXPECT_EQ(dismissals, dismissed + 1);
        const auto rows = store->visibleMessages(7);
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_EQ(rows.back().kind, c.kind);
        EXPECT_EQ(rows.back().text, c.text);
        EXPECT_TRUE(rows.back().deviceLocal);
    }
}

TEST_F(CallScreen, ConnectCaptionsAndMinimiseChangeOnlyWhatTheScreenShows) {
    auto t = open(MoreAction::voiceCall, direct);
    EXPECT_EQ(t->valueOf(Query::byId("CallSubtitle")), "准备发起呼叫");
    EXPECT_TRUE(t->exists(Query::byText("呼叫")));
    EXPECT_FALSE(t->exists(Query::byId("CallCaptions")));
    // The speaker is the one switch that starts on, so it is checked apart from the five controls
    // that must start inactive.
    EXPECT_TRUE(active(*t, "免提"));
    for (const char* idle : {"静音", "字幕", "转视频", "加人", "消息"}) EXPECT_FALSE(active(*t, idle)) << idle;

    // Captions are switched on before the call connects, so that the same open panel can be
    // followed from the waiting text to the spoken line.
    ASSERT_TRUE(t->tap(Query::byId("CallControl-字幕")));
    EXPECT_TRUE(t->exists(Query::byText("等待接通后显示实时字幕。")));
    ASSERT_TRUE(t->tap(Query::byId("CallConnect")));
    EXPECT_EQ(t->valueOf(Query::byId("CallSubtitle")), "等待对方接听");
    EXPECT_TRUE(t->exists(Query::byText("接通")));
    EXPECT_TRUE(t->exists(Query::byText("等待接通后显示实时字幕。"))) << "the line waits for the call to connect";
    ASSERT_TRUE(t->tap(Query::byId("CallConnect")));
    EXPECT_TRUE(t->exists(Query::byText("张三：这个版本我看到了，右上角现在只剩图标。")));

    for (const char* inert : {"转视频", "加人", "消息"}) {
        ASSERT_TRUE(t->tap(Query::byId(std::string("CallControl-") + inert)));
        // These controls have no switch behind them, so a tap is accepted but must not light them
        // up.
        EXPECT_FALSE(active(*t, inert)) << inert;
    }
    ASSERT_TRUE(t->tap(Query::byId("CallControl-静音")));
    EXPECT_TRUE(active(*t, "静音"));
    EXPECT_TRUE(t->exists(Query::bySymbol("mic.slash.fill")));

    ASSERT_TRUE(t->tap(Query::byLabel("最小化通话")));
    EXPECT_FALSE(t->exists(Query::byId("VoiceCallStage")));
    ASSERT_TRUE(t->exists(Query::byId("MiniCallCard")));
    EXPECT_TRUE(t->exists(Query::bySymbol("arrow.up.left.and.arrow.down.right")));
    // One copy is the regular subtitle and the other is on the card, so a single match would mean
    // that one of them is gone.
    EXPECT_EQ(t->findAll(Query::byText("00:28 · 网络良好 · 端到端加密")).size(), 2u) << "the card repeats the status line";
    EXPECT_TRUE(t->exists(Query::byId("CallCaptions"))) << "everything but the stage stays";
    // The same button brings the stage back; it keeps its label while minimised.
    ASSERT_TRUE(t->tap(Query::byLabel("最小化通话")));
    EXPECT_TRUE(t->exists(Query::byId("VoiceCallStage")));
    EXPECT_TRUE(store->visibleMessages(7).empty()) << "nothing recorded before hanging up";
    EXPECT_EQ(dismissals, 0);
}

TEST_F(CallScreen, TheVideoStageFollowsTheCameraSwitch) {
    auto t = open(MoreAction::videoCall, direct);
    EXPECT_TRUE(t->exists(Query::bySymbol("person.crop.rectangle.fill")));
    // Active here means that the camera is off, so the control starts inactive although the
    // picture is showing.
    EXPECT_FALSE(active(*t, "关闭画面"));
    ASSERT_TRUE(t->tap(Query::byId("CallControl-关闭画面")));
    EXPECT_TRUE(t->exists(Query::byText("摄像头已关闭")));
    EXPECT_TRUE(active(*t, "关闭画面"));
    EXPECT_EQ(t->findAll(Query::bySymbol("video.slash.fill")).size(), 2u) << "the stage and the control";
    // The self view stays in place with the camera off; only what the stage shows is replaced.
    EXPECT_TRUE(t->exists(Query::byId("CallSelfView")));
}

TEST_F(CallScreen, TheStripShowsFiveMembersOfAGroupAndInvitesOnlyInGroups) {
    {
        auto t = open(MoreAction::voiceCall, group);
        EXPECT_TRUE(t->exists(Query::byId("CallInvite")));
        // A group whose members have not been loaded shows no participants, but inviting is still
        // possible.
        EXPECT_TRUE(t->findAll(Query::byId("CallParticipant-1")).empty()) << "no members known yet";
    }
    std::vector<GroupMemberSummary> seven;
    for (int i = 1; i <= 7; ++i) seven.push_back(GroupMemberSummary{i, "成员" + std::to_string(i), "", i == 1});
    store->replaceServerGroupMembers(group.id, seven);
    {
        auto t = open(MoreAction::voiceCall, group);
        // Checks all seven ids against one condition: members 1 to 5 must be there, 6 and 7 must
        // not.
        for (int i = 1; i <= 7; ++i)
            EXPECT_EQ(t->exists(Query::byId("CallParticipant-" + std::to_string(i))), i <= 5) << i;
        EXPECT_TRUE(t->exists(Query::byId("CallInvite")));
    }
    auto t = open(MoreAction::voiceCall, direct);
    // The id ends in 2 because directRow was given 2 as Bob's id; the chat's own id, 7, plays no
    // part.
    EXPECT_TRUE(t->exists(Query::byId("CallParticipant-2"))) << "the one contact";
    EXPECT_TRUE(t->exists(Query::byText("Bob")));
    EXPECT_FALSE(t->exists(Query::byId("CallInvite")));
}

} // namespace
} // namespace zuno
