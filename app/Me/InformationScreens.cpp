/*
 * Builds three fixed pages from literal text: each is a list of sections handed to page, which
 * adds the theme background, the title and an accessibility identifier. No store is passed in and
 * nothing is kept between calls. Each call therefore describes the same page, and the order of
 * calls does not matter.
 */
#include "app/Me/InformationScreens.hpp"

#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/SettingsReadonlyRow.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

namespace {

View note(const std::string& text) { return Text(text).font(Font::footnote()).foregroundColor(ZunoTheme::textSecondary()); }

// The background wraps the list first, and the title and identifier are then set on the result, so
// they belong to the whole page.
View page(Children sections, const std::string& title, const std::string& identifier) {
    return me::onThemeBackground(List(sections)).navigationTitle(title).accessibilityIdentifier(identifier);
}

} // namespace

View FileCenterScreen() {
    return page({Section({SettingsReadonlyRow{"最近文件", "聊天与群文件", "clock"}.body(),
                          SettingsReadonlyRow{"群文件", "按群浏览", "person.3"}.body(),
                          SettingsReadonlyRow{"下载管理", "进行中/失败", "arrow.down.circle"}.body()},
                         Text("文件来源")),
                 Section({Label("文档", "doc"), Label("图片与视频", "photo.on.rectangle"), Label("压缩包", "doc.zipper")}, Text("筛选"))},
                "文件", "FileCenterScreen");
}

// The second text of each row says what the permission is used for, such as 拍摄/扫码 for the camera,
// not whether it is granted.
View SystemPermissionsScreen() {
    return page({Section({SettingsReadonlyRow{"相机", "拍摄/扫码", "camera"}.body(), SettingsReadonlyRow{"相册", "选择/保存", "photo"}.body(),
                          SettingsReadonlyRow{"麦克风", "语音/通话", "mic"}.body(), SettingsReadonlyRow{"位置", "发送位置", "location"}.body(),
                          SettingsReadonlyRow{"通知", "新消息提醒", "bell"}.body()},
                         Text("系统权限")),
                 Section({note("权限状态以系统设置为准。后续这里会接入真实授权检测和跳转。")})},
                "系统权限", "SystemPermissionsScreen");
}

View AppearanceSettingsScreen() {
    return page({Section({SettingsReadonlyRow{"主题", "跟随深色", "moon"}.body(), SettingsReadonlyRow{"字体大小", "标准", "textformat.size"}.body(),
                          SettingsReadonlyRow{"聊天密度", "舒适", "rectangle.compress.vertical"}.body()},
                         Text("外观")),
                 Section({note("消息列表、聊天窗口和我的页面会共用同一套字体与颜色规则。")}, Text("预览"))},
                "外观与字体", "AppearanceSettingsScreen");
}

} // namespace zuno
