/*
 * Builds the sheet shown when a sign-in meets an e-mail address that already has an account. The
 * message is put together first from text runs, then placed under the title and above two
 * full-width buttons. The sheet keeps no state and decides nothing; each button just runs the
 * callback it was given.
 */
#include "app/Onboarding/AccountConflictSheet.hpp"

#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

namespace {

// Makes one stretch of literal text; only the nickname is set in bold.
TextRun run(std::string text, bool bold = false) {
    TextRun r;
    r.text = std::move(text);
    r.bold = bold;
    return r;
}

} // namespace

View AccountConflictSheet(const OnboardingFlowModel::PendingConflict& conflict, std::function<void()> onMerge,
                          std::function<void()> onCancel) {
    // The nickname and provider come from the server: plain runs, never read as markup.
    View message = RichText({run("检测到关联邮箱已注册账号 "), run(conflict.nickname, true),
                             run("（" + conflict.provider + " 登录）。是否将新登录方式关联到已有账号？")})
                       .font(Font::callout())
                       .foregroundColor(ZunoTheme::textSecondary());
    // The callbacks are moved into their buttons, so neither may be used again below. The
    // prominent button links the accounts, while the bordered one, labelled as creating a separate
    // account, runs onCancel.
    return VStack(StackOptions{.spacing = 20, .alignment = Alignment::leading},
                  {VStack(StackOptions{.spacing = 6, .alignment = Alignment::leading},
                          {Text("该邮箱已有账号").font(Font::title3().weighted("bold")).foregroundColor(ZunoTheme::textPrimary()),
                           message}),
                   VStack(StackOptions{.spacing = 10},
                          {Button("关联到已有账号", std::move(onMerge))
                               .buttonStyle("borderedProminent")
                               .tint(ZunoTheme::accent())
                               .frame(FrameSpec{.maxWidth = infinity}),
                           Button("创建独立新账号", std::move(onCancel))
                               .buttonStyle("bordered")
                               .frame(FrameSpec{.maxWidth = infinity})})})
        .padding(24)
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

} // namespace zuno
