/*
 * Checks how decodePageEvent turns one JSON message from the page into a PageEvent, and which
 * messages it refuses. Accepted messages are compared field by field with an expected event;
 * refused ones must give a result that tests false. Most refused messages stay close to an
 * accepted form and break one rule, such as a missing field, an extra field, a wrong type or a
 * number out of range. A new event type or field needs a row in the first table and its own
 * refusals below.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/wire/PageMessage.hpp"

using namespace zuno::ui;

namespace {

TEST(PageEventDecoding, EveryEventThePageSendsDecodesToItsFields) {
    using T = PageEvent::Type;
    struct Case {
        std::string text;
        PageEvent want;
    };
    // Sets only type and key. The other fields keep PageEvent's defaults, which is what a message
    // without them must decode to.
    auto ev = [](T type, std::string key) {
        PageEvent e;
        e.type = type;
        e.key = std::move(key);
        return e;
    };
    // Takes the event by value, lets f change that copy and returns it, so a row states only the
    // fields its message fills in beyond type and key.
    auto with = [](PageEvent e, auto f) {
        f(e);
        return e;
    };
    // The same JSON name can fill different fields depending on the type: "s" is seconds for
    // longpress but scale for magnify, "y" is atY for a tap but y for a scroll, and "v" is a
    // boolean for toggle but text for input. Optional fields appear both present and absent: a tap
    // may omit "n" or its location, and a drag may omit "sx" and "sy", leaving the start at its
    // default.
    const Case cases[] = {
        {R"({"t":"tap","k":"k0123abc"})", ev(T::tap, "k0123abc")},
        {R"({"t":"tap","k":"k1","n":2})", with(ev(T::tap, "k1"), [](PageEvent& e) { e.count = 2; })},
        {R"({"t":"tap","k":"k1","n":2,"x":120.5,"y":-3})",
         with(ev(T::tap, "k1"), [](PageEvent& e) { e.count = 2, e.located = true, e.atX = 120.5, e.atY = -3; })},
        {R"({"t":"viewport","w":1280,"h":720})", with(ev(T::viewport, ""), [](PageEvent& e) { e.width = 1280, e.height = 720; })},
        {R"({"t":"input","k":"k1","v":"你好 <b>"})", with(ev(T::input, "k1"), [](PageEvent& e) { e.value = "你好 <b>"; })},
        {R"({"t":"input","k":"k1","v":""})", ev(T::input, "k1")},
        {R"({"t":"submit","k":"k1"})", ev(T::submit, "k1")},
        {R"({"t":"toggle","k":"k1","v":true})", with(ev(T::toggle, "k1"), [](PageEvent& e) { e.on = true; })},
        {R"({"t":"choose","k":"k1","v":"B"})", with(ev(T::choose, "k1"), [](PageEvent& e) { e.value = "B"; })},
        {R"({"t":"back"})", ev(T::back, "")},
        {R"({"t":"swipeback"})", ev(T::swipeBack, "")},
        {R"({"t":"dismiss"})", ev(T::dismiss, "")},
        {R"({"t":"alert","k":"k1"})", ev(T::alert, "k1")},
        {R"({"t":"tab","k":"k1tabs","i":3})", with(ev(T::tab, "k1tabs"), [](PageEvent& e) { e.index = 3; })},
        {R"({"t":"longpress","k":"k1","s":0.6})", with(ev(T::longPress, "k1"), [](PageEvent& e) { e.seconds = 0.6; })},
        {R"({"t":"longpressend","k":"k1"})", ev(T::longPressEnd, "k1")},
        {R"({"t":"drag","k":"k1","sx":1,"sy":2.5,"dx":-30,"dy":4})",
         with(ev(T::drag, "k1"), [](PageEvent& e) { e.startX = 1, e.startY = 2.5, e.dx = -30, e.dy = 4; })},
        {R"({"t":"drag","k":"k1","dx":10,"dy":0})", with(ev(T::drag, "k1"), [](PageEvent& e) { e.dx = 10; })},
        {R"({"t":"refresh","k":"k1"})", ev(T::refresh, "k1")},
        {R"({"t":"scroll","k":"k1","y":120.5})", with(ev(T::scroll, "k1"), [](PageEvent& e) { e.y = 120.5; })},
        {R"({"t":"scroll","k":"k1","y":900,"r":"k7","f":0.25})",
         with(ev(T::scroll, "k1"), [](PageEvent& e) { e.y = 900, e.row = "k7", e.intoRow = 0.25; })},
        {R"({"t":"signinclosed"})", ev(T::signInClosed, "")},
        {R"({"t":"dragchange","k":"k1","sx":3,"sy":4,"dx":0,"dy":0})",
         with(ev(T::dragChange, "k1"), [](PageEvent& e) { e.startX = 3, e.startY = 4; })},
        {R"({"t":"dragend","k":"k1","sx":3,"sy":4,"dx":-90.5,"dy":12})",
         with(ev(T::dragEnd, "k1"), [](PageEvent& e) { e.startX = 3, e.startY = 4, e.dx = -90.5, e.dy = 12; })},
        {R"({"t":"dragstart","k":"k1"})", ev(T::dragStart, "k1")},
        {R"({"t":"dropenter","k":"k2"})", ev(T::dropEnter, "k2")},
        {R"({"t":"drop","k":"k2"})", ev(T::drop, "k2")},
        {R"({"t":"magnify","k":"k3","s":1.5})", with(ev(T::magnify, "k3"), [](PageEvent& e) { e.scale = 1.5; })},
        {R"({"t":"magnifyend","k":"k3","s":0.25})", with(ev(T::magnifyEnd, "k3"), [](PageEvent& e) { e.scale = 0.25; })},
    };
    for (auto& c : cases) {
        auto got = decodePageEvent(c.text);
        // An ASSERT, because the lines below dereference the result; a refused message ends the
        // test here.
        ASSERT_TRUE(got) << c.text;
        // Fields the message does not carry are compared too, so a value stored in the wrong field
        // is caught. A magnify scale of 1.5 put into seconds would fail both the seconds and the
        // scale check.
        EXPECT_EQ(got->type, c.want.type) << c.text;
        EXPECT_EQ(got->key, c.want.key) << c.text;
        EXPECT_EQ(got->value, c.want.value) << c.text;
        EXPECT_EQ(got->on, c.want.on) << c.text;
        EXPECT_EQ(got->count, c.want.count) << c.text;
        EXPECT_EQ(got->index, c.want.index) << c.text;
        EXPECT_DOUBLE_EQ(got->seconds, c.want.seconds) << c.text;
        EXPECT_DOUBLE_EQ(got->startX, c.want.startX) << c.text;
        EXPECT_DOUBLE_EQ(got->startY, c.want.startY) << c.text;
        EXPECT_DOUBLE_EQ(got->dx, c.want.dx) << c.text;
        EXPECT_DOUBLE_EQ(got->dy, c.want.dy) << c.text;
        EXPECT_DOUBLE_EQ(got->y, c.want.y) << c.text;
        EXPECT_EQ(got->row, c.want.row) << c.text;
        EXPECT_DOUBLE_EQ(got->intoRow, c.want.intoRow) << c.text;
        EXPECT_DOUBLE_EQ(got->scale, c.want.scale) << c.text;
        EXPECT_EQ(got->located, c.want.located) << c.text;
        EXPECT_DOUBLE_EQ(got->atX, c.want.atX) << c.text;
        EXPECT_DOUBLE_EQ(got->atY, c.want.atY) << c.text;
        EXPECT_DOUBLE_EQ(got->width, c.want.width) << c.text;
        EXPECT_DOUBLE_EQ(got->height, c.want.height) << c.text;
    }
}

// A tap's x and y come together or not at all, and must be numbers, not strings. A viewport needs
// both sizes, each above zero, and takes no key. Very large values such as 1e7 for a tap or 1e9
// for a width are refused as well.
TEST(PageEventDecoding, ATapLocationAndAWindowSizeAreWholeAndInRange) {
    for (auto* text : {R"({"t":"tap","k":"k1","x":5})", R"({"t":"tap","k":"k1","y":5})", R"({"t":"tap","k":"k1","x":"5","y":5})",
                       R"({"t":"tap","k":"k1","x":1e7,"y":5})", R"({"t":"viewport","w":0,"h":720})",
                       R"({"t":"viewport","w":1280,"h":-1})", R"({"t":"viewport","w":1280})", R"({"t":"viewport","k":"k1","w":1,"h":1})",
                       R"({"t":"viewport","w":1e9,"h":720})"})
        EXPECT_FALSE(decodePageEvent(text)) << text;
}

// Zero, negative, missing and quoted scales are refused, and so is 1e7, which is finite but too
// large. A pinch also needs its key and accepts no field of another event, such as "dx".
TEST(PageEventDecoding, APinchCarriesAPositiveFiniteScaleOnly) {
    for (auto* text : {R"({"t":"magnify","k":"k1"})", R"({"t":"magnify","k":"k1","s":0})", R"({"t":"magnify","k":"k1","s":-2})",
                       R"({"t":"magnify","k":"k1","s":"2"})", R"({"t":"magnifyend","s":1})", R"({"t":"magnify","k":"k1","s":1e7})",
                       R"({"t":"magnify","k":"k1","s":2,"dx":1})"})
        EXPECT_FALSE(decodePageEvent(text)) << text;
}

// A drop carries just the key of the element dropped on; a source key, a list of items or a
// payload gets the message refused. Unlike a plain drag, which may omit its start, the dragchange
// here is refused for giving a start without "dx" and "dy".
TEST(PageEventDecoding, DragAndDropEventsNameElementsOnly) {
    for (auto* text : {R"({"t":"drop"})", R"({"t":"drop","k":"k2","s":"k1"})", R"({"t":"drop","k":"k2","items":["x"]})",
                       R"({"t":"dropenter","k":"k2","s":"k1"})",
                       R"({"t":"dragstart","k":"k1","v":"payload"})", R"({"t":"dragchange","k":"k1","sx":0,"sy":0})"})
        EXPECT_FALSE(decodePageEvent(text)) << text;
}

TEST(PageEventDecoding, LimitsOnSizeDepthKeysAndNumbers) {
    PageMessageLimits small;
    small.maxBytes = 40;
    // This message is 32 bytes and fits the limit of 40; the next one, with 20 letters as its
    // value, is 49 and does not.
    EXPECT_TRUE(decodePageEvent(R"({"t":"input","k":"k1","v":"abc"})", small));
    EXPECT_FALSE(decodePageEvent(R"({"t":"input","k":"k1","v":"abcdefghijklmnopqrst"})", small));

    // 64 characters is the longest key accepted.
    EXPECT_TRUE(decodePageEvent("{\"t\":\"tap\",\"k\":\"" + std::string(64, 'k') + "\"}"));
    EXPECT_FALSE(decodePageEvent("{\"t\":\"tap\",\"k\":\"" + std::string(65, 'k') + "\"}"));
    // The fourth key reaches the decoder as an escaped quote, so the JSON is still well formed and
    // the key's own characters are what is wrong. Underscores and letters outside ASCII are
    // refused too.
    for (auto* key : {"", "k 1", "k/1", "k\\\"1", "k_1", "ключ"})
        EXPECT_FALSE(decodePageEvent(std::string("{\"t\":\"tap\",\"k\":\"") + key + "\"}")) << key;
    // Both types decode without the extra field, as the first table shows, so the extra field
    // alone causes the refusal.
    EXPECT_FALSE(decodePageEvent(R"({"t":"signinclosed","k":"k1"})")) << "the closed sign-in names nothing";
    EXPECT_FALSE(decodePageEvent(R"({"t":"swipeback","dx":80})")) << "the page decides what a swipe back is";

    // Deep nesting is refused before it is built.
    std::string deep = "{\"t\":\"tap\",\"k\":\"k1\",\"n\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
    // The message is 20025 bytes long, so the limits passed here must leave room for it; otherwise
    // its length could refuse it and the nesting would go untested.
    EXPECT_FALSE(decodePageEvent(deep, PageMessageLimits{1 << 20}));

    // The upper bound of a scroll offset is inclusive: 1000000 passes and 1000001 does not.
    EXPECT_TRUE(decodePageEvent(R"({"t":"scroll","k":"k1","y":1000000})"));
    for (auto* y : {"1000001", "1e308", "NaN", "-1", "\"5\"", "null", "true"})
        EXPECT_FALSE(decodePageEvent(std::string(R"({"t":"scroll","k":"k1","y":)") + y + "}")) << y;
    // The row at the top edge is a key like any other, and the edge lies inside it.
    for (auto* tail : {R"("r":"k 1")", R"("r":5)", R"("f":1.5)", R"("f":-0.1)", R"("f":"0.5")", R"("r":"k1","g":1)"})
        EXPECT_FALSE(decodePageEvent(std::string(R"({"t":"scroll","k":"k1","y":10,)") + tail + "}")) << tail;
    // A tab index must be a whole, non-negative number; 1.5 is refused, not rounded, and a quoted
    // "2" is not converted.
    for (auto* i : {"1001", "-1", "1.5", "\"2\""})
        EXPECT_FALSE(decodePageEvent(std::string(R"({"t":"tab","k":"ktabs","i":)") + i + "}")) << i;
}

} // namespace
