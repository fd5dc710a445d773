/*
 * Checks the symbol name scan twice: against small snippets with known answers, then against the
 * app's own sources. The snippet test puts a short stand-alone set of view declarations in front
 * of the code, so that calls such as Label and Button have parameter names to match. The app test
 * reads two view headers and the .cpp and .hpp files below the app directory from disk, scans them
 * together and looks each found name up in the symbol catalogue. The second result is worth only
 * as much as the scan's reach, so that test also demands certain names and a minimum count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SymbolNameScan.hpp"
#include "platform/ui/Symbols.hpp"

using namespace zuno;
using namespace zuno::testing;

namespace {

namespace fs = std::filesystem;

// The view layer's own functions that take a symbol, as its header declares them.
const SourceText kViewLayer{"Views.hpp", R"(
View Button(std::string_view title, std::string_view symbol, std::function<void()> action, ButtonRole role = ButtonRole::none);
View Label(std::string_view title, std::string_view symbol);
View SystemImage(std::string_view symbol);
struct TabItem { std::string title{}; std::string symbol{}; View content; };
class View { View tabItem(const std::string& title, const std::string& symbol) const; };
)", true};

// Scans one snippet as if it were a screen. The view layer goes along marked declarationsOnly,
// while the snippet keeps the default false so that the literals it passes count. The set drops
// order, places and repeats: a name used twice in a snippet is expected once.
std::set<std::string> namesIn(const std::string& code) {
    std::set<std::string> names;
    // The returned vector lives for the whole loop while the temporary list of sources does not;
    // that is enough because FoundSymbol holds its own strings.
    for (const auto& f : symbolNamesIn({kViewLayer, {"screen.cpp", code}})) names.insert(f.name);
    return names;
}

// Each way a screen hands a name to the symbol view, and what is no name.
TEST(SymbolNameScan, FindsTheNamesThatReachTheSymbolView) {
    // A case compares whole sets, so a name reported by mistake fails it just as a missed one
    // does.
    struct Case {
        const char* what;
        std::string code;
        std::set<std::string> names;
    };
    // Many snippets carry decoys beside the real names. In the first, Button("取消", [] {}) has a
    // lambda in the symbol's place and Text has no symbol parameter, so "video" must not appear.
    // For RowAction the fields are kind, label, symbol: {RowKind::markRead, "标为已读",
    // "envelope.open"} gives its third value, while the row with the first two swapped puts a
    // string where the enum belongs, so it is no RowAction and "not.a.row" stays out.
    const std::vector<Case> cases = {
        {"the view layer's calls", R"(View v = HStack({SystemImage("bell.fill"), Label("最近", "clock"), Button("删", "trash", [] {}),
            Button("取消", [] {}), Text("video")}).tabItem("消息", "message");)",
         {"bell.fill", "clock", "trash", "message"}},
        {"both arms of a choice", R"(SystemImage(on ? "checkmark.circle.fill" : "circle");)", {"checkmark.circle.fill", "circle"}},
        {"a helper's parameter", R"(View row(const std::string& title, const std::string& icon, bool on);
            View a = row("设备", "iphone", true); View b = row("text", "text", false);)",
         {"iphone", "text"}},
        {"a lambda's parameter", R"(auto item = [open](const std::string& text, const std::string& symbol, Flow f) { return 1; };
            item("发起聊天", "person.2.wave.2", Flow::direct); item("plain", x, Flow::scan);)",
         {"person.2.wave.2"}},
        {"a function named for it", R"(std::string kindIcon(Kind k) { switch (k) { case K::a: return "desktopcomputer";
            case K::b: return "shippingbox"; } const char* other = "ignored"; return "slider.horizontal.3"; }
            std::string title(Kind k) { return "title"; })",
         {"desktopcomputer", "shippingbox", "slider.horizontal.3"}},
        {"a member named for it", R"(struct Profile { std::string name = "nobody"; std::string avatarSymbol = "heart.fill"; };
            void f(Row& r) { r.symbol = r.on ? "bell" : "bell.slash"; r.kind = "video"; if (r.icon == "gear") {} })",
         {"heart.fill", "bell", "bell.slash", "gear"}},
        {"an aggregate by its name", R"(struct SettingsReadonlyRow { std::string title; std::string value; std::string icon; View body() const; };
            View v = SettingsReadonlyRow{"最近文件", "files", "clock"}.body();)",
         {"clock"}},
        {"a table of unnamed rows", R"(struct Row { const char* title; const char* detail; const char* symbol; bool retry; };
            static const Row rows[] = {{"已连接", "detail", "checkmark.circle.fill", false}, {"a", "b", "wifi.slash", true}};
            auto pairs = std::map<std::string, std::string>{{"key", "value"}};)",
         {"checkmark.circle.fill", "wifi.slash"}},
        {"several fields declared at once", R"(template <class E> struct LabelledCase { E value; std::string_view raw, title, icon; std::function<void()> run; };
            template <class E, std::size_t N> struct LabelledCases { std::array<LabelledCase<E>, N> cases; };
            constexpr LabelledCases<Tab, 2> kTabs{{{{Tab::emoji, "emoji", "Emoji", "face.smiling", {}}, {Tab::packs, "packs", "表情包", "square.grid.2x2", {}}}}};)",
         {"face.smiling", "square.grid.2x2"}},
        {"a nested type is not the view layer's of the same name", R"(struct TabInfo { Router::Tab tab; std::string_view raw, key, title; };
            struct Tab { std::string title; std::string symbol; View content; std::string badge; };
            constexpr TabInfo tabInfo[] = {{Router::Tab::messages, "messages", "tab.messages", "消息"}};)",
         {}},
        {"a list only its place types", R"(struct BubbleMenuItem { std::string title; std::string symbol; Action action = Action::reply; bool destructive = false; };
            struct RowAction { RowKind kind; std::string label; std::string symbol; };
            struct Pair { std::string key; std::string icon; };
            void f() { items.push_back({"撤回", "arrow.uturn.backward", Action::recall}); }
            RowAction markRead() { return {RowKind::markRead, "标为已读", "envelope.open"}; }
            RowAction other() { return {"标为已读", RowKind::markRead, "not.a.row"}; }
            auto json = nlohmann::json{{"type", "event"}};
            struct Card { std::string systemImage; std::string title; ui::Color tint; };
            View card() { return Card{"viewfinder.circle.fill", "等待识别", ZunoTheme::primary()}.body(); }
            struct Control { std::string title; std::string symbol; bool active; std::string id; };
            std::vector<Control> controls() { std::vector<Control> out{{"静音", "mic", false, "muted"}};
                out.push_back({"翻转", "arrow.triangle.2.circlepath.camera", false, ""}); rows.push_back({"tcp", "TCP", detail, ok}); return out; })",
         {"arrow.uturn.backward", "envelope.open", "viewfinder.circle.fill", "mic", "arrow.triangle.2.circlepath.camera"}},
        {"a table with fewer values than fields", R"(struct StickerAsset { std::string id; std::string title; std::string symbol{}; std::vector<std::string> tags{}; bool custom = false; };
            static const std::vector<StickerAsset> assets{{"daily-received", "收到", "checkmark.bubble.fill", {"收到", "ok"}}};)",
         {"checkmark.bubble.fill"}},
        {"designated fields", R"(struct Item { std::string title; std::string symbol; }; Item i{.title = "title", .symbol = "star"};)", {"star"}},
        {"no names in scripts, comments or names that are not symbols",
         R"(// SystemImage("commented.out")
            /* Label("a", "block.comment") */
            constexpr auto script = R"JS(SystemImage("in.script"))JS";
            SystemImage(std::string(stickerIcon(tab))); SystemImage("Not A Name"); SystemImage("has/slash");)",
         {}},
    };
    // EXPECT rather than ASSERT, so one broken case does not hide the results of those after it.
    for (const auto& c : cases) EXPECT_EQ(namesIn(c.code), c.names) << c.what;
}

// Every name the app hands the symbol view is in the catalogue; the scan itself still reaches
// the indirect ways the app uses (a row type, a function per kind, a table).
TEST(Symbols, EveryNameTheAppAsksForHasAGlyph) {
    // The root comes from the build as a macro and the sources are read at run time, so the tree
    // must exist on the machine that runs the test.
    const fs::path root = ZUNO_SOURCE_DIR;
    std::vector<SourceText> sources;
    // These headers supply the parameter and field names that the app's calls are matched against.
    // A header that cannot be opened ends the test at once, since scanning without it would say
    // little about the app.
    for (const char* header : {"platform/ui/Views.hpp", "platform/ui/View.hpp"}) {
        std::ifstream in(root / header);
        ASSERT_TRUE(in) << header;
        // Stream buffer iterators copy the text with its whitespace and newlines, which the line
        // numbers in the results depend on. The empty braces are the end iterator.
        sources.push_back({header, std::string(std::istreambuf_iterator<char>(in), {}), true});
    }
    // Throws if the app directory is missing, which fails the test instead of scanning nothing.
    // The order of the entries is unspecified, so nothing below relies on it.
    for (const auto& entry : fs::recursive_directory_iterator(root / "app")) {
        const auto ext = entry.path().extension();
        // The regular file check keeps out a directory whose name happens to end in .cpp or .hpp.
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
        std::ifstream in(entry.path());
        // A path relative to the root keeps the reported places short. The flag is left at false,
        // so here both declarations and passed literals are read.
        sources.push_back({fs::relative(entry.path(), root).string(), std::string(std::istreambuf_iterator<char>(in), {})});
    }
    // One call for all the sources, so that a helper or row type declared in one file is known
    // where another file uses it.
    const auto found = symbolNamesIn(sources);
    std::set<std::string> names;
    // Collects the unknown names with their places, so a single run reports the lot instead of
    // stopping at the first.
    std::ostringstream missing;
    for (const auto& f : found) {
        names.insert(f.name);
        if (!ui::findSymbol(f.name)) missing << "\n  \"" << f.name << "\" at " << f.where;
    }
    EXPECT_TRUE(missing.str().empty()) << "names the symbol catalogue lacks (drawn as empty boxes):" << missing.str();
    // A scan that found nothing would pass the check above. These names stand for different ways
    // of handing over a symbol, so losing one way shows up here; if the app itself stops using one
    // of them, the list has to follow.
    for (const char* reached : {"clock", "iphone", "desktopcomputer", "shippingbox", "face.smiling", "wifi.slash", "heart.fill"})
        EXPECT_TRUE(names.contains(reached)) << reached << ": the scan no longer reaches this way of naming a symbol";
    // Counts distinct names, so at least 151 are required. It is a floor against a scan that
    // quietly loses much of its reach, not an exact figure to update with each new symbol.
    EXPECT_GT(names.size(), 150u);
}

} // namespace
