/*
 * Builds a fixed list of ten made-up posts and hands it out as the store's sample feed. Small
 * helpers fill in media, comments and the post itself, and one builder puts them together with the
 * likes and ownership flags. All the times derive from one clock reading, taken when the list is
 * first asked for; after that the same list is returned.
 */
#include "app/Moments/MomentsStore.hpp"

namespace zuno::moments {

namespace {

MomentMedia image(std::string id, std::string caption = "") {
    MomentMedia m;
    m.id = std::move(id);
    m.caption = std::move(caption);
    return m;
}

MomentMedia video(std::string id, std::string duration, std::string caption = "") {
    MomentMedia m = image(std::move(id), std::move(caption));
    m.kind = MomentMediaKind::video;
    m.duration = std::move(duration);
    return m;
}

// Numbers the items from 1 and appends the number to the prefix, so "office-" with 4 gives
// "office-1" to "office-4". The positions in `videos` count from 1 too, and `duration` reaches
// only those items.
std::vector<MomentMedia> series(const std::string& prefix, int count, std::set<int> videos = {},
                                const std::string& duration = "", std::vector<std::string> captions = {}) {
    std::vector<MomentMedia> out;
    for (int i = 1; i <= count; ++i) {
        // Captions are matched by position, hence the shift by one. A list shorter than `count`
        // leaves the remaining items with an empty caption.
        const std::string caption = static_cast<std::size_t>(i) <= captions.size() ? captions[i - 1] : "";
        out.push_back(videos.contains(i) ? video(prefix + std::to_string(i), duration, caption)
                                         : image(prefix + std::to_string(i), caption));
    }
    return out;
}

// A comment still without its id and time, which comments() adds. `replyTo` holds the name of the
// person answered, not a comment id.
struct CommentSpec {
    CommentKind kind;
    std::string author;
    std::string text;
    std::optional<std::string> replyTo;
};

// Ids start again at 1 for each post, so a sample comment is identified only together with its
// post's id. Every comment gets the time `built`, whatever the age of its post.
std::vector<MomentComment> comments(Date built, std::vector<CommentSpec> specs) {
    std::vector<MomentComment> out;
    std::int64_t id = 1;
    for (auto& s : specs) out.push_back(MomentComment{id++, s.kind, std::move(s.author), std::move(s.text), std::move(s.replyTo), built});
    return out;
}

// Fills the fields that every sample sets; media, likers, comments, viewer lists and the ownership
// flag are left to the caller. The author id stays 0, so samples are told apart by author name
// only.
Moment post(std::int64_t id, std::string author, std::string text, MomentVisibility visibility, std::int64_t likes,
            double ageMinutes, std::optional<std::string> location, std::optional<std::string> topic, Date built) {
    Moment m;
    m.id = id;
    m.author = std::move(author);
    m.text = std::move(text);
    m.visibility = visibility;
    m.likes = likes;
    // The age is in minutes and the interval in seconds: 7 minutes puts the post 420 seconds
    // before `built`.
    m.createdAt = built.addingTimeInterval(-ageMinutes * 60);
    m.location = std::move(location);
    m.topic = std::move(topic);
    return m;
}

std::vector<Moment> buildSamples() {
    using V = MomentVisibility;
    constexpr auto T = CommentKind::text;
    // Read once for all posts, so the gaps between their ages are exact. The list is not sorted by
    // age: post 3001, 18 minutes old, comes after post 3007, which is 83 minutes old.
    const Date now = Date::now();
    std::vector<Moment> list;

    auto p1 = post(3010, "vad", "周末早上终于把窗户打开了，风吹进来的时候房间一下子安静下来。", V::friends, 8, 7, {}, {}, now);
    // The names are independent of the like count: this post has 8 likes and four names.
    p1.likedBy = {"妈妈", "张三", "Alice", "王五"};
    p1.comments = comments(now, {{T, "妈妈", "记得吃早饭", {}}, {T, "张三", "这句有点电影感", {}}});
    list.push_back(std::move(p1));

    auto p2 = post(3009, "陈一", "路过一家小店，门口的灯刚亮起来。", V::friends, 15, 31, "下北泽", {}, now);
    p2.media = {image("d1", "傍晚")};
    p2.likedBy = {"我", "李四", "vad", "Alice", "妈妈"};
    p2.comments = comments(now, {{T, "我", "这个颜色好舒服", {}}, {T, "李四", "下次带我去", {}}});
    list.push_back(std::move(p2));

    auto p3 = post(3008, "Alice", "今日份办公室补给。", V::friends, 6, 54, "项目组", {}, now);
    p3.media = series("office-", 4, {}, "", {"咖啡", "便当", "甜点", "白板"});
    p3.likedBy = {"王五", "张三", "我"};
    p3.comments = comments(now, {{T, "王五", "白板上那行字笑死", {}}, {T, "Alice", "下午靠这个续命", "王五"}});
    list.push_back(std::move(p3));

    auto p4 = post(3007, "李四", "一段十秒钟的视频，比我写一百字更能说明今天的天气。", V::friends, 11, 83, "目黑川", "天气", now);
    p4.media = {video("video-weather", "0:10", "风很大")};
    p4.likedBy = {"我", "Alice", "陈一", "妈妈"};
    p4.comments = comments(now, {{CommentKind::video, "张三", "也拍了一段", {}}, {T, "我", "听起来很像海边", {}}});
    list.push_back(std::move(p4));

    auto p5 = post(3001, "张三", "晚风很舒服，临时决定去吃火锅。菜单先放这儿，想来的直接评论。", V::friends, 12, 18,
                   "涩谷 · 道玄坂", "今晚吃什么", now);
    p5.media = series("a", 3, {}, "", {"锅底", "小料", "街角"});
    p5.likedBy = {"李四", "Alice", "妈妈"};
    p5.comments = comments(now, {{T, "李四", "火锅", {}}, {CommentKind::voice, "Alice", "0:12", {}}});
    list.push_back(std::move(p5));

    auto p6 = post(3006, "妈妈", "花开了，发给你们看看。", V::friends, 20, 112, "家", {}, now);
    p6.media = series("flower-", 2, {}, "", {"阳台", "楼下"});
    p6.likedBy = {"我", "张三", "李四", "Alice", "王五", "陈一"};
    p6.comments = comments(now, {{T, "我", "拍得真好", {}}, {T, "妈妈", "等你回来给你留一盆", "我"}, {T, "张三", "阿姨厉害", {}}});
    list.push_back(std::move(p6));

    auto p7 = post(3002, "王五", "今天的九宫格，给发布前检查留一份视觉记录。", V::partialAllow, 5, 120, "项目组", "发布前检查", now);
    // The post is visible to chosen contacts only, so it needs this list; the other samples leave
    // both viewer lists empty.
    p7.allowedViewerIDs = {1};
    // Nine items, "b1" to "b9", where "b2" and "b6" are videos of "0:10" and the others are
    // pictures.
    p7.media = series("b", 9, {2, 6}, "0:10");
    p7.likedBy = {"我", "张三"};
    p7.comments = comments(now, {{T, "我", "第 4 张很好", {}}});
    list.push_back(std::move(p7));

    auto p8 = post(3005, "赵六", "今天先不配文。", V::friends, 3, 300, {}, {}, now);
    p8.media = series("silent-", 6, {3}, "0:18");
    p8.likedBy = {"陈一", "李四", "我"};
    list.push_back(std::move(p8));

    auto p9 = post(3004, "我", "这条是公开动态，用来看自己的发布样式、删除入口和评论区。", V::public_, 9, 480, "Zunora", "产品走查", now);
    p9.media = series("mine-public-", 5);
    p9.likedBy = {"Alice", "李四", "张三"};
    p9.isMine = true;
    p9.isLiked = true;
    p9.comments = comments(now, {{T, "Alice", "现在这个排版舒服多了", {}}, {CommentKind::voice, "李四", "0:06", {}}});
    list.push_back(std::move(p9));

    auto p10 = post(3003, "我", "仅自己可见的记录。今天把朋友圈层级再收细一点。", V::private_, 0, 1440, {}, "产品笔记", now);
    p10.media = {video("c1", "0:18", "界面走查")};
    p10.isMine = true;
    p10.comments = comments(now, {{T, "我", "明天继续补动效", {}}});
    list.push_back(std::move(p10));
    return list;
}

} // namespace

const std::vector<Moment>& MomentsStore::sampleMoments() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The creation times are fixed at that moment, and the posts grow older as the program
    // runs.
    static const std::vector<Moment> samples = buildSamples();
    return samples;
}

} // namespace zuno::moments
