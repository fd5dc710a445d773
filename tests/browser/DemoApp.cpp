// A small demo screen set (not a product screen) served by the web host for the browser test.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/AsyncWorkEnd.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/DeviceChannel.hpp"
#include "platform/ui/Host.hpp"
#include "platform/ui/WebHost.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

// The id is what the list rows, the sheet and the deletion tell notes apart by; == compares the
// title as well.
struct Note {
    std::string id;
    std::string title;
    bool operator==(const Note&) const = default;
};

// The sheet for one note. The likes are counted in this object and not in the Note, so the
// screen's list knows nothing of them. The note is handed in from outside, by the second function
// given to child() in DemoScreen::body.
struct NoteSheet : Component {
    Note note;
    State<int> likes{0};
    View body() override {
        return VStack(StackOptions{.spacing = 12},
                      {Text(note.title).font(Font::title2().weighted("semibold")).accessibilityIdentifier("SheetTitle"),
                       Text("你好，世界！这是一段中文文本，用来检查字体。").font(Font::body()).accessibilityIdentifier("ChineseText"),
                       Button("点赞 " + std::to_string(*likes), [this] { likes = *likes + 1; }).accessibilityIdentifier("LikeButton"),
                       Button("关闭", [this] { dismiss(); }).buttonStyle("borderedProminent").accessibilityIdentifier("CloseSheet")})
            .padding(20)
            .accessibilityIdentifier("NoteSheet");
    }
};

// A 2x1 picture the page loads from a media address of the host.
const std::vector<std::uint8_t> kPicture = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0x00, 0x04, 0xff, 0x01, 0x07, 0x00, 0x01, 0xff,
    0xe2, 0x23, 0x9e, 0x59, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A page handler that answers with JSON and uploads bytes.
constexpr const char* kShoutScript = R"JS(
zuno.device.register('demo.shout', async (args) =>
  zuno.device.withBytes(new TextEncoder().encode(String(args.text).toUpperCase()), {length: String(args.text).length}));
)JS";

// Holds the state of the home page and of the pages pushed over it, so a count such as ticks or
// hits outlasts the building of a single view. The button actions only write state or start a
// request; the texts read it back when the views are built. The object must be owned by a
// shared_ptr, since askPage() calls shared_from_this().
struct DemoScreen : Component {
    // Not a State: main() fills it in once the web host has started and before the main loop runs,
    // because the address comes from the device channel.
    std::string pictureURL;
    // Made once per screen, so each build of the body passes the same shared bytes on instead of
    // copying the picture.
    std::shared_ptr<const std::vector<std::uint8_t>> pictureBytes = std::make_shared<const std::vector<std::uint8_t>>(kPicture);
    State<std::string> deviceResult{""};
    State<int> count{0};
    State<std::string> name{""};
    // A copy of the tapped note, empty while no sheet is open. Being a copy, it does not change
    // when the note is erased from the list.
    State<std::optional<Note>> openNote;
    State<bool> confirmReset{false};
    State<std::vector<Note>> notes{std::vector<Note>{{"1", "第一条"}, {"2", "第二条"}, {"3", "<b>不是粗体</b> & \"引号\""}}};
    State<std::vector<std::string>> path;
    State<std::string> code{""};
    FocusState<bool> codeFocus;
    State<int> copies{0};
    // The taps page: a tap on "变" or "挪" redraws the button above it and the tab bar; "挪" also
    // moves the button down, putting the gap above it where the button was.
    State<int> ticks{0};
    // Shared by three targets on the taps page: the gap, the pressed button and the held text. An
    // unwanted tap on one of them therefore shows up in the same number.
    State<int> hits{0};
    // Sets the height of the gap above the button, 1 + 120 * shoves: 1 at first, 121 after one
    // shove, 241 after two.
    State<int> shoves{0};
    State<int> holds{0};
    State<int> tab{0};

    // The actions run long after this call has returned, so they capture the note or its id by
    // value and not the reference n.
    View row(const Note& n) {
        auto id = n.id;
        return Button(HStack({Text(n.title).lineLimit(1), Spacer(), SystemImage("chevron.right")}),
                      [this, n] { openNote = n; })
            .buttonStyle("plain")
            .padding(EdgeInsets{10, 14, 10, 14})
            .accessibilityIdentifier("NoteRow-" + id)
            .swipeActions(Edge::trailing, false, {Button("删除", "trash", [this, id] {
                              // Looks the note up by id at the time of the tap, because positions
                              // shift as other notes go. An id that is no longer there erases
                              // nothing.
                              notes.modify([&](std::vector<Note>& v) { std::erase_if(v, [&](const Note& x) { return x.id == id; }); });
                          }, ButtonRole::destructive)})
            .contextMenu({Button("复制", "doc.on.doc", [this] { copies = *copies + 1; })});
    }

    // Hands the coroutine an owning pointer, so the screen stays alive until the page has
    // answered, even if nothing else holds it by then.
    void askPage() {
        auto self = std::static_pointer_cast<DemoScreen>(shared_from_this());
        spawnDetached(mainExecutor(), shout(self), "demo device request");
    }
    // Static, with the screen as a parameter: the coroutine's frame keeps that pointer across the
    // co_await, where a bare this would own nothing. Without a device channel it ends and leaves
    // deviceResult as it was.
    static Task<void> shout(std::shared_ptr<DemoScreen> self) {
        auto channel = deviceChannel();
        if (!channel) co_return;
        DeviceRequest r;
        // Must match the name that kShoutScript registers, or no handler of this demo answers.
        r.name = "demo.shout";
        r.args["text"] = "hello";
        // The page sends back "hello" in upper case, which is 5 bytes and well within this limit.
        r.maxUploadBytes = 64;
        try {
            auto reply = co_await channel->request(r);
            // For "hello" the length is 5 and the bytes are HELLO, which gives "5 HELLO". A reply
            // without a length counts as 0, and one without bytes leaves just the number and a
            // space.
            std::string text = std::to_string(reply.result.value("length", 0)) + " ";
            if (reply.bytes) text.append(reply.bytes->begin(), reply.bytes->end());
            self->deviceResult = text;
        } catch (const DeviceRequestFailed& e) {
            // Shows the code in the same text as a good reply, so the page tells the two apart by
            // the leading "failed". Other exceptions are not caught here and leave the coroutine.
            self->deviceResult = "failed " + e.code;
        }
    }

    // A code typed into a field hidden behind what shows it: a tap on the row gives it the keyboard.
    View codeRow() {
        // One by one in size and almost transparent, yet still part of the view, so it can take
        // the focus and the typing while the row shows the value of code.
        View field = TextField("代码", code.binding())
                         .frame(1, 1)
                         .opacity(0.01)
                         .accessibilityIdentifier("CodeField")
                         .focused(codeFocus.binding(), true);
        return HStack({Text("代码"), Text(*code).accessibilityIdentifier("CodeShown"), Spacer()})
            .frame(FrameSpec{.height = 30, .maxWidth = infinity})
            .contentShape(ShapeSpec::rectangle())
            .onTapGesture([this] { codeFocus.set(true); })
            .accessibilityIdentifier("CodeBoxes")
            .background(field, Alignment::topLeading);
    }

    // The order of the pushes is the order on the page: the gap has to come first, since its
    // growth is what moves the button down.
    View tapsPage() {
        std::vector<View> first;
        // Always there, so the button keeps its key while it moves down. A tap on it counts too:
        // a press on the button must not become one.
        first.push_back(ColorView(Color::clear())
                            .frame(FrameSpec{.height = 1.0 + 120.0 * *shoves})
                            .contentShape(ShapeSpec::rectangle())
                            .onTapGesture([this] { hits = *hits + 1; })
                            .accessibilityIdentifier("ShoveGap"));
        // The label carries ticks, so each tick changes this button even while it is held; its own
        // tap adds to hits and leaves ticks alone.
        first.push_back(Button("按这里 " + std::to_string(*ticks), [this] { hits = *hits + 1; })
                            .buttonStyle("borderedProminent")
                            .accessibilityIdentifier("PressedButton"));
        first.push_back(Text("按了 " + std::to_string(*hits)).accessibilityIdentifier("PressCount"));
        // A long press ends without a tap on what it held.
        first.push_back(Text("按住 " + std::to_string(*holds))
                            .padding(12)
                            .onTapGesture([this] { hits = *hits + 1; })
                            .onLongPressGesture([this] { holds = *holds + 1; }, 0.3)
                            .accessibilityIdentifier("HoldTarget"));
        // Changes the labels but not the gap, so the button above is redrawn where it stands.
        first.push_back(Button("变", [this] { ticks = *ticks + 1; }).accessibilityIdentifier("TickButton"));
        // Does what the button before it does and also lengthens the gap, so redraw and move come
        // from one tap.
        first.push_back(Button("挪", [this] {
                            ticks = *ticks + 1;
                            shoves = *shoves + 1;
                        }).accessibilityIdentifier("ShoveButton"));
        // The first tab also carries ticks as its last value, which is how a tick reaches the tab
        // bar. The numbers 0 and 1 are the values that tab takes.
        return TabView(tab.binding(),
                       std::vector<std::pair<int, Tab>>{
                           {0, Tab{"甲", "star", VStack(StackOptions{.spacing = 10}, std::move(first)).padding(16),
                                   std::to_string(*ticks)}},
                           {1, Tab{"乙", "gear", Text("第二页").accessibilityIdentifier("SecondTab")}}})
            .navigationTitle("按");
    }

    View body() override {
        auto home = VStack(StackOptions{.spacing = 10, .alignment = Alignment::leading},
                           {Text("计数 " + std::to_string(*count)).font(Font::headline()).accessibilityIdentifier("CountLabel"),
                            HStack({Button("加一", "plus", [this] { count = *count + 1; }).buttonStyle("borderedProminent").accessibilityIdentifier("IncrementButton"),
                                    Button("重置", [this] { confirmReset = true; }).accessibilityIdentifier("ResetButton")}),
                            TextField("名字", name.binding()).autocorrectionDisabled().accessibilityIdentifier("NameField"),
                            Text(name->empty() ? "还没有名字" : "你好，" + *name).accessibilityIdentifier("Greeting"),
                            codeRow(),
                            NavigationLink(std::string("about"), Label("关于", "info.circle")).accessibilityIdentifier("AboutLink"),
                            HStack({NavigationLink(std::string("taps"), Label("按", "hand.raised")).accessibilityIdentifier("TapsLink"),
                                    Text("复制 " + std::to_string(*copies)).accessibilityIdentifier("CopyCount")}),
                            HStack({Button("设备", [this] { askPage(); }).accessibilityIdentifier("DeviceButton"),
                                    Text(*deviceResult).accessibilityIdentifier("DeviceResult"),
                                    AsyncImage(pictureURL, [](int, const std::string&) { return ColorView(Color::gray()); })
                                        .frame(20, 10)
                                        .accessibilityIdentifier("ServedPicture"),
                                    ImageFromBytes(pictureBytes).resizable().frame(20, 10).accessibilityIdentifier("BytesPicture")}),
                            List({ForEach(*notes, [](const Note& n) { return n.id; }, [this](const Note& n) { return row(n); })})
                                .listStyle("plain")
                                .accessibilityIdentifier("NoteList")})
                        .padding(16)
                        .navigationTitle("演示")
                        .sheet(
                            openNote.binding(), [](const Note& n) { return n.id; },
                            [](const Note& n) {
                                // The first function makes the sheet and the second gives it its
                                // note; n is captured by value because the reference belongs to
                                // the caller.
                                return child<NoteSheet>([] { return std::make_shared<NoteSheet>(); }, [n](NoteSheet& s) { s.note = n; });
                            },
                            {"medium", "large"}, true)
                        .alert("重置计数？", confirmReset.binding(),
                               {Button("取消", [] {}, ButtonRole::cancel), Button("重置", [this] { count = 0; }, ButtonRole::destructive)});
        return NavigationStack(path.binding(), home, [this](const std::string& to) {
            // Only "taps" is tested, and every other value gets the about page, "about" included.
            // A link with a new value needs its own branch here.
            if (to == "taps") return tapsPage();
            return VStack({Text("关于这个演示").accessibilityIdentifier("AboutTitle"), Link("网站", "https://example.org/")})
                .padding(16)
                .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                .accessibilityIdentifier("AboutPage")
                .navigationTitle("关于");
        });
    }
};

} // namespace

int main(int argc, char** argv) {
    // A missing argument and one that is not a number both give 0. The address printed below is
    // read back from the web host and not put together from this value.
    unsigned short port = argc > 1 ? static_cast<unsigned short>(std::atoi(argv[1])) : 0;
    addPageScript("demo", kShoutScript);
    auto screen = std::make_shared<DemoScreen>();
    Host host(screen);
    WebHost::Options options;
    options.port = port;
    options.title = "Zunora demo";
    WebHost web(host, options);
    web.start();
    // Comes after web.start() and needs a device channel by then. The result stays in a local of
    // main, so it is kept until after the main loop has ended.
    auto picture = deviceChannel()->serveBytes(std::make_shared<const std::vector<std::uint8_t>>(kPicture), "image/png");
    screen->pictureURL = picture.url();
    std::printf("LISTENING %s\n", web.url().c_str());
    // The main loop holds the program from here on, so without the flush the address could sit in
    // the buffer of a piped output while a test waits for it.
    std::fflush(stdout);
    runMain();
    // Runs after the loop but before main returns, while screen, host and web still exist.
    endAsyncWork();
    return 0;
}
