/*
 * Checks the texts, colours and avatar of the moment views against fixed expected values. The
 * time, palette, radius and letter checks walk tables of cases and call functions directly, and
 * the failing row is named in the message. The picture test instead mounts an avatar in a TestHost
 * and takes it through loading, failure, success, a changed address and no address. Between those
 * steps it alters either the image phase or the captured avatar, then settles the host before
 * looking at the node tree again.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "app/Moments/MomentAvatar.hpp"
#include "app/Moments/MomentPalette.hpp"
#include "app/Moments/MomentTime.hpp"
#include "tests/app/MomentsViews/MomentsViewsFixture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::momtest;

namespace {

// A calendar eight hours ahead of UTC, whatever the machine's zone.
CalendarFields beijing(Date at) {
    // Flooring sends a fraction of a second towards the past even before 1970, where a plain cast
    // would go towards zero. Shifting by 8 hours first lets gmtime_r give the wall time without
    // consulting the local zone.
    const std::time_t t = static_cast<std::time_t>(std::floor(at.timeIntervalSince1970())) + 8 * 3600;
    std::tm f{};
    gmtime_r(&t, &f);
    // tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3.
    return {f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min};
}

// A local wall time in that zone.
Date at(int y, int mo, int d, int h, int mi, double s = 0) {
    std::tm f{};
    f.tm_year = y - 1900;
    f.tm_mon = mo - 1;
    f.tm_mday = d;
    f.tm_hour = h;
    f.tm_min = mi;
    // timegm reads the fields as UTC, so the 8 hours come off to reach the real instant: 12:00
    // there is 04:00 UTC. Seconds are added last, as a double, which keeps a fraction such as 0.5.
    return Date(static_cast<double>(timegm(&f)) - 8 * 3600 + s);
}

} // namespace

TEST(MomentRelativeTime, ReadsByCalendarDayOnTheGivenClockAndZone) {
    const Date noon = at(2024, 3, 9, 12, 0);
    struct Case {
        const char* name;
        Date time, now;
        const char* text;
    };
    // The calendar day decides before the elapsed time does: 23:40 seen at 00:20 is 40 minutes old
    // yet reads as yesterday, while 00:10 seen at 23:50 is still today and its 23 h 40 min are cut
    // to 23 hours. Yesterday also wins over the change of year. A future time gets the month and
    // day form, even five minutes ahead.
    const Case cases[] = {
        {"no time at all", noon, noon, "刚刚"},
        {"59.9 s", noon.addingTimeInterval(-59.9), noon, "刚刚"},
        {"60 s", noon.addingTimeInterval(-60), noon, "1 分钟前"},
        {"3599 s", noon.addingTimeInterval(-3599), noon, "59 分钟前"},
        {"3600 s", noon.addingTimeInterval(-3600), noon, "1 小时前"},
        {"00:10 seen at 23:50", at(2024, 3, 9, 0, 10), at(2024, 3, 9, 23, 50), "23 小时前"},
        {"before midnight, minutes ago", at(2024, 3, 8, 23, 40), at(2024, 3, 9, 0, 20), "昨天 23:40"},
        {"yesterday morning", at(2024, 3, 8, 8, 5), noon, "昨天 08:05"},
        {"the last second of yesterday", at(2024, 3, 8, 23, 59, 59), at(2024, 3, 9, 0, 0, 0.5), "昨天 23:59"},
        {"two days ago", at(2024, 3, 7, 8, 5), noon, "3月7日 08:05"},
        {"new year's day seen on the second", at(2024, 1, 1, 9, 0), at(2024, 1, 2, 9, 0), "昨天 09:00"},
        {"new year's eve seen on new year's day", at(2023, 12, 31, 22, 0), at(2024, 1, 1, 1, 0), "昨天 22:00"},
        {"the previous year", at(2023, 12, 1, 8, 5), noon, "2023年12月1日"},
        {"a few minutes ahead", noon.addingTimeInterval(300), noon, "3月9日 12:05"},
        {"tomorrow", at(2024, 3, 10, 9, 30), noon, "3月10日 09:30"},
    };
    for (const auto& c : cases) EXPECT_EQ(momentRelativeTime(c.time, c.now, beijing), c.text) << c.name;
}

TEST(MomentPalette, EachColourHasItsLightAndDarkValue) {
    struct Case {
        const char* name;
        const Color& color;
        Color light, dark;
    };
    using C = NativeMomentColors;
    // Both schemes need checking because colours can agree in one and differ in the other:
    // linkText and likeText share their light value but not their dark one.
    const Case cases[] = {
        {"background", C::background(), {1, 1, 1, 1}, {0.04, 0.045, 0.05, 1}},
        {"navigationBackground", C::navigationBackground(), {1, 1, 1, 0.96}, {0.04, 0.045, 0.05, 0.96}},
        {"primaryText", C::primaryText(), {0.07, 0.07, 0.08, 1}, {0.93, 0.94, 0.95, 1}},
        {"secondaryText", C::secondaryText(), {0.46, 0.47, 0.50, 1}, {0.61, 0.63, 0.67, 1}},
        {"tertiaryText", C::tertiaryText(), {0.62, 0.63, 0.66, 1}, {0.43, 0.45, 0.49, 1}},
        {"linkText", C::linkText(), {0.30, 0.39, 0.56, 1}, {0.55, 0.66, 0.88, 1}},
        {"separator", C::separator(), {0.90, 0.90, 0.92, 1}, {0.18, 0.19, 0.21, 1}},
        {"actionBackground", C::actionBackground(), {0.94, 0.95, 0.96, 1}, {0.16, 0.17, 0.19, 1}},
        {"socialBackground", C::socialBackground(), {0.95, 0.95, 0.96, 1}, {0.13, 0.14, 0.16, 1}},
        {"socialSeparator", C::socialSeparator(), {0.86, 0.87, 0.89, 1}, {0.24, 0.25, 0.28, 1}},
        {"likeText", C::likeText(), {0.30, 0.39, 0.56, 1}, {0.62, 0.72, 0.92, 1}},
        {"commentInputBackground", C::commentInputBackground(), {0.95, 0.96, 0.97, 1}, {0.16, 0.17, 0.19, 1}},
        {"commentInputText", C::commentInputText(), {0.07, 0.07, 0.08, 1}, {0.93, 0.94, 0.95, 1}},
        {"avatarBackground", C::avatarBackground(), {0.93, 0.95, 0.95, 1}, {0.14, 0.16, 0.17, 1}},
        {"coverFallbackTop", C::coverFallbackTop(), {0.44, 0.58, 0.54, 1}, {0.10, 0.20, 0.17, 1}},
        {"coverFallbackBottom", C::coverFallbackBottom(), {0.20, 0.33, 0.30, 1}, {0.05, 0.09, 0.08, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.color.resolved(ColorScheme::light), c.light) << c.name;
        EXPECT_EQ(c.color.resolved(ColorScheme::dark), c.dark) << c.name;
    }
}

TEST(MomentAvatar, CornerRadiusAndLetter) {
    struct Radius {
        double size;
        bool square;
        double radius;
    };
    // The square rows fit 8% of the size with a floor of 4: 68 gives 5.44, and 30 would give 2.4
    // but gets 4. The others fit 26% with a floor of 10: 52 gives 13.52, and 30 would give 7.8 but
    // gets 10.
    for (const auto& c : {Radius{30, true, 4}, Radius{100, true, 8}, Radius{68, true, 5.44}, Radius{30, false, 10},
                          Radius{100, false, 26}, Radius{52, false, 13.52}})
        EXPECT_DOUBLE_EQ(MomentAvatar::cornerRadius(c.size, c.square), c.radius) << c.size << " square=" << c.square;

    struct Letter {
        const char* name;
        const char* letter;
    };
    // The letter is the first character as a reader sees it, not the first byte or code point, so
    // an emoji joined from several code points stays whole. Case is kept: "alice" gives "a".
    for (const auto& c : {Letter{"alice", "a"}, Letter{"妈妈", "妈"}, Letter{"👩‍👧 family", "👩‍👧"}, Letter{"", ""}})
        EXPECT_EQ(MomentAvatar::letter(c.name), c.letter) << c.name;
}

TEST(MomentAvatar, ThePictureShowsOnlyOnceLoadedAndANewAddressLoadsAfresh) {
    // Phases are set by address through free functions, outside the host, so one left by another
    // test could decide what this avatar shows.
    clearAsyncImagePhases();
    MomentAvatar avatar{"Zed", 40, true, std::string("https://media.example/a.jpg")};
    // The avatar is captured by reference and its body is rebuilt on each draw, so a later change
    // to avatarURL reaches the view after invalidate().
    auto harness = std::make_shared<ViewHarness>([&] { return avatar.body().accessibilityIdentifier("Avatar"); });
    TestHost host(harness);
    // The image node may exist while it has nothing to show, so its first child must also be
    // something other than an empty node.
    auto pictureShown = [&] {
        auto* image = host.find(Query::byKind(Kind::asyncImage));
        return image && !image->children.empty() && image->children.at(0)->kind != Kind::empty;
    };
    EXPECT_EQ(textOf(host, "MomentAvatarLetter"), "Z");
    EXPECT_FALSE(pictureShown()) << "loading: the letter only";
    setAsyncImagePhase("https://media.example/a.jpg", 2, "404");
    host.settle();
    EXPECT_FALSE(pictureShown()) << "failed: the letter only";
    setAsyncImagePhase("https://media.example/a.jpg", 1);
    host.settle();
    EXPECT_TRUE(pictureShown());
    // No phase is set for this second address, so a view that carried over the loaded state of the
    // first would still show a picture and fail below.
    avatar.avatarURL = "https://media.example/b.jpg";
    invalidate();
    host.settle();
    EXPECT_FALSE(pictureShown()) << "a new address starts from the letter";
    EXPECT_EQ(host.findAll(Query::byKind(Kind::asyncImage)).front()->more().url, "https://media.example/b.jpg");

    // Without an address the image node itself must be gone, not just empty.
    avatar.avatarURL.reset();
    invalidate();
    host.settle();
    EXPECT_TRUE(host.findAll(Query::byKind(Kind::asyncImage)).empty());
    clearAsyncImagePhases();
}
