// The voice and video call screens: the phases the connect button steps through, the switches,
// the participants and captions, and the hang-up that leaves a call record on this device.
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/ContactAvatar.hpp"
#include "app/Conversation/LocalFlows/CallExperienceRules.hpp"
#include "app/Conversation/LocalFlows/ChatLocalFlowSheet.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

namespace {

// Draws the voice and the video call screen from one shared layout, with flow_.action deciding
// between them. The progress of the call is a phase text in callState_: the connect button
// replaces it with whatever callFlow::afterConnect returns, and the subtitle, the stage, the
// caption line and the button's own title follow from it. The switches are flags on the sheet that
// the control tiles flip and the next drawing reads. callExperience puts the parts together, and
// hangUp ends the flow by recording the call and closing the sheet.
const Color white = Color::whiteColor();

// Both capsules ask for unlimited width, so connect and hang-up can share their row. The
// identifier is left to the caller, since the title of the connect button changes with the phase.
View capsuleAction(const std::string& title, const std::string& symbol, const Color& fill, std::function<void()> action) {
    return Button(Label(title, symbol)
                      .font(Font::callout().weighted("semibold"))
                      .foregroundColor(white)
                      .frame(FrameSpec{.maxWidth = infinity, .minHeight = 52})
                      .background(ShapeSpec::capsule(), fill),
                  std::move(action))
        .buttonStyle("plain");
}

} // namespace

// Used by the header and by the minimized card, so both show the same words for the same phase.
std::string ChatLocalFlowSheet::callSubtitle() const { return callFlow::subtitle(*callState_, conversation_.isGroup); }

// A direct chat yields exactly one person, the contact from the store. A group yields its stored
// members, or an empty list when the store has no entry for this conversation. The result is a
// copy, so the caller may shorten it without touching the store.
std::vector<ChatParticipant> ChatLocalFlowSheet::callParticipants() const {
    if (!conversation_.isGroup) return {store_->contact(conversation_)};
    const auto& members = store_->groupMembers();
    auto entry = members.find(conversation_.id);
    return entry == members.end() ? std::vector<ChatParticipant>{} : entry->second;
}

// Any action other than videoCall is recorded as a voice call. The phase is not consulted, so
// hanging up before connecting leaves a record too. The record is written before the sheet closes.
void ChatLocalFlowSheet::hangUp() {
    store_->sendCallRecord(flow_.action == MoreAction::videoCall, conversation_.id);
    close();
}

// The identifier is built from the visible title, so rewording a control also changes the name
// under which it is found. The active flag only picks the circle's colour; what a press does comes
// from the caller.
View ChatLocalFlowSheet::callControl(const std::string& title, const std::string& symbol, bool active, std::function<void()> action) {
    return Button(VStack(StackOptions{.spacing = 6},
                         {SystemImage(symbol)
                              .font(Font::system(18, "semibold"))
                              .foregroundColor(white)
                              .frame(48, 48)
                              .background(ShapeSpec::circle(), active ? ZunoTheme::primary() : white.opacity(0.12)),
                          Text(title).font(Font::caption()).foregroundColor(white.opacity(0.72)).lineLimit(1)})
                      .frame(FrameSpec{.maxWidth = infinity}),
                  std::move(action))
        .buttonStyle("plain")
        .accessibilityIdentifier("CallControl-" + title);
}

// The waveform is a drawing, not a measurement: each bar gets its height and colour from
// callFlow::waveformBar by its index alone, so the bars look the same at each drawing.
View ChatLocalFlowSheet::voiceCallStage() {
    Children bars;
    for (int i = 0; i < callFlow::waveformBarCount; ++i) {
        const auto bar = callFlow::waveformBar(i);
        bars.push_back(Capsule().fill(bar.primary ? ZunoTheme::primary() : white.opacity(0.5)).frame(4, bar.height));
    }
    return VStack(StackOptions{.spacing = 12},
                  {ContactAvatar{conversation_.title, conversation_.isGroup}.body().scaleEffect(1.35).padding(8),
                   Text(conversation_.title).font(Font::title2().weighted("bold")).foregroundColor(white),
                   Text(*callState_).font(Font::callout()).foregroundColor(ZunoTheme::accent()).accessibilityIdentifier("CallPhase"),
                   HStack(StackOptions{.spacing = 4}, std::move(bars)).frame(FrameSpec{.height = 46}).accessibilityIdentifier("CallWaveform")})
        .frame(FrameSpec{.maxWidth = infinity})
        .padding(18)
        .background(RoundedRectangle(18, true).fill(white.opacity(0.06)))
        .accessibilityIdentifier("VoiceCallStage");
}

// With the camera off, the centre shows a crossed-out camera and 摄像头已关闭 in place of the chat's
// title, while the phase below it and the small self view stay. The phase has the same identifier
// as in the voice stage, which works because only one of the two stages is drawn at a time.
View ChatLocalFlowSheet::callVideoStage() {
    const bool off = *cameraOff_;
    View selfView = VStack(StackOptions{.spacing = 4},
                           {ContactAvatar{"我"}.body().frame(76, 96).background(RoundedRectangle(12, true).fill(Color::black().opacity(0.55))),
                            Text("我").font(Font::caption()).foregroundColor(white)})
                        .padding(12)
                        .accessibilityIdentifier("CallSelfView");
    return ZStack({LinearGradient({Color::rgb(0.16, 0.2, 0.26), Color::rgb(0.05, 0.07, 0.1)}, Alignment::topLeading, Alignment::bottomTrailing),
                   VStack(StackOptions{.spacing = 10},
                          {SystemImage(off ? "video.slash.fill" : "person.crop.rectangle.fill").font(Font::system(48)),
                           Text(off ? "摄像头已关闭" : conversation_.title).font(Font::headline()),
                           Text(*callState_).font(Font::caption()).opacity(0.8).accessibilityIdentifier("CallPhase")})
                       .foregroundColor(white)})
        .overlay(selfView, Alignment::topTrailing)
        .frame(FrameSpec{.height = 330, .maxWidth = infinity})
        .clipShape(ShapeSpec::rounded(18, true))
        .accessibilityIdentifier("VideoCallStage");
}

// Stands in for either stage while the call is minimized, and therefore takes its symbol from the
// action instead of assuming voice or video.
View ChatLocalFlowSheet::miniCallCard() {
    return HStack(StackOptions{.spacing = 12},
                  {SystemImage(std::string(moreActionIcon(flow_.action)))
                       .foregroundColor(white)
                       .frame(44, 44)
                       .background(Circle().fill(ZunoTheme::primary())),
                   VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                          {Text(conversation_.title).font(Font::headline()).foregroundColor(white),
                           Text(callSubtitle()).font(Font::caption()).foregroundColor(white.opacity(0.7))}),
                   Spacer(),
                   SystemImage("waveform").foregroundColor(ZunoTheme::accent())})
        .padding(14)
        .background(RoundedRectangle(16, true).fill(white.opacity(0.08)))
        .accessibilityIdentifier("MiniCallCard");
}

// Shows the people in the store's order. A group gets a further tile at the end, outside the limit
// on shown members, so it is there even when the member list is empty.
View ChatLocalFlowSheet::callParticipantStrip() {
    auto people = callParticipants();
    // The size check matters: resize on a shorter list would fill it up with blank participants.
    if (conversation_.isGroup && people.size() > callFlow::shownGroupMembers) people.resize(callFlow::shownGroupMembers);
    Children tiles;
    for (const auto& p : people)
        tiles.push_back(VStack(StackOptions{.spacing = 4},
                               {ContactAvatar{p.nickname, false, p.avatarURL}.body(),
                                Text(p.nickname).font(Font::caption2()).foregroundColor(white.opacity(0.7)).lineLimit(1)})
                            .frame(FrameSpec{.width = 58})
                            .accessibilityIdentifier("CallParticipant-" + std::to_string(p.id)));
    if (conversation_.isGroup)
        tiles.push_back(VStack(StackOptions{.spacing = 4},
                               {SystemImage("person.badge.plus").foregroundColor(white).frame(38, 38).background(Circle().fill(white.opacity(0.12))),
                                Text("邀请").font(Font::caption2()).foregroundColor(white.opacity(0.7))})
                            .frame(FrameSpec{.width = 58})
                            .accessibilityIdentifier("CallInvite"));
    return ScrollView(ScrollOptions{.horizontal = true, .showsIndicators = false}, {HStack(StackOptions{.spacing = 10}, std::move(tiles))})
        .accessibilityIdentifier("CallParticipants");
}

// Rebuilds the whole screen from the current state. The button callbacks hold the sheet itself and
// read its flags when pressed, so they act on the present value and not on the one that was drawn.
View ChatLocalFlowSheet::callExperience() {
    auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    const bool video = flow_.action == MoreAction::videoCall;
    const bool minimized = *minimizedCall_;
    View header = HStack(StackOptions{.spacing = 12},
                         {VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                                 {Text(video ? "视频通话" : "语音通话").font(Font::title3().weighted("bold")).foregroundColor(white),
                                  Text(callSubtitle()).font(Font::caption()).foregroundColor(white.opacity(0.65)).accessibilityIdentifier("CallSubtitle")}),
                          Spacer(),
                          Button(SystemImage(minimized ? "arrow.up.left.and.arrow.down.right" : "rectangle.compress.vertical")
                                     .foregroundColor(white)
                                     .frame(38, 38)
                                     .background(Circle().fill(white.opacity(0.12))),
                                 [self] { self->minimizedCall_ = !*self->minimizedCall_; })
                              .buttonStyle("plain")
                              .accessibilityLabel("最小化通话")
                              .accessibilityIdentifier("CallMinimize")});
    // Minimized is tested first and wins over the kind of call: a minimized video call shows the
    // small card, and only a full-size one reaches the choice between video and voice stage. The
    // participants stay visible in each case.
    Children column{header, minimized ? miniCallCard() : video ? callVideoStage() : voiceCallStage(), callParticipantStrip()};
    // The caption line is derived from the phase, so it changes when the phase does and not with
    // anything spoken.
    if (*liveCaptionEnabled_)
        column.push_back(VStack(StackOptions{.spacing = 6, .alignment = Alignment::leading},
                                {Text("实时字幕").font(Font::caption().weighted("semibold")).foregroundColor(white.opacity(0.7)),
                                 Text(callFlow::captionLine(*callState_)).font(Font::callout()).foregroundColor(white)})
                             .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
                             .padding(12)
                             .background(RoundedRectangle(12, true).fill(white.opacity(0.08)))
                             .accessibilityIdentifier("CallCaptions"));
    // Filled by position, so the order has to match the fields of callFlow::Switches. All four are
    // flags, and a swapped pair would still compile.
    const callFlow::Switches switches{*muted_, *speakerEnabled_, *liveCaptionEnabled_, *cameraOff_};
    Children controls;
    // The rules decide which controls exist for voice or video and how they look; here each is
    // only tied to the flag it names.
    for (const auto& c : callFlow::controls(video, switches)) {
        // The fallback for a control that names none of the four flags below: it can be pressed
        // but changes nothing.
        std::function<void()> press = [] {};
        // The names are compared as text and must be spelled exactly as in the rules, since a
        // mismatch raises no error and just leaves the fallback. With muted_ at false, a press
        // stores true, and the next drawing hands that to the rules as the first switch.
        if (c.flips == "muted") press = [self] { self->muted_ = !*self->muted_; };
        else if (c.flips == "speakerEnabled") press = [self] { self->speakerEnabled_ = !*self->speakerEnabled_; };
        else if (c.flips == "liveCaptionEnabled") press = [self] { self->liveCaptionEnabled_ = !*self->liveCaptionEnabled_; };
        else if (c.flips == "cameraOff") press = [self] { self->cameraOff_ = !*self->cameraOff_; };
        controls.push_back(callControl(c.title, c.symbol, c.active, std::move(press)));
    }
    const auto column3 = GridColumn::flexible();
    column.push_back(LazyVGrid({column3, column3, column3}, 14, std::move(controls)));
    // The title and the press both start from callState_, so the button names the step that
    // belongs to the current phase. Hang-up stands beside it in each phase, so the user can leave
    // at any point.
    column.push_back(HStack(StackOptions{.spacing = 12},
                            {capsuleAction(callFlow::connectTitle(*callState_), "phone.fill", Color::rgb(0.2, 0.72, 0.4),
                                           [self] { self->callState_ = callFlow::afterConnect(*self->callState_); })
                                 .accessibilityIdentifier("CallConnect"),
                             capsuleAction("挂断并记录", "phone.down.fill", Color::rgb(0.9, 0.25, 0.25), [self] { self->hangUp(); })
                                 .accessibilityIdentifier("CallHangUp")}));
    return VStack(StackOptions{.spacing = 18}, std::move(column))
        .padding(18)
        .frame(FrameSpec{.maxWidth = infinity})
        .background(RoundedRectangle(24, true).fill(LinearGradient({Color::rgb(0.04, 0.05, 0.05), Color::rgb(0.05, 0.2, 0.14)}, Alignment::top,
                                                                    Alignment::bottom)))
        .overlay(RoundedRectangle(24, true).stroke(white.opacity(0.1), 1))
        .accessibilityIdentifier("CallExperience");
}

} // namespace zuno
