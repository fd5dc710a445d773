#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/BlockPool.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/TestHost.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

bool onCacheLine(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

struct KeyedRows : Component {
    State<std::vector<std::string>> names{std::vector<std::string>{"a", "b", "c"}};
    View body() override {
        return VStack({ForEach(*names, [](const std::string& n) { return n; },
                               [](const std::string& n) { return HStack({Text(n), Button("go", [] {})}); })});
    }
};

// Events name their node by the key the page was given; with no copy kept in the node, the key
// must still lead back to that node after rows move.
TEST(NodeKeyTest, EveryShownNodeIsFoundByItsKeyAfterRowsMove) {
    auto screen = std::make_shared<KeyedRows>();
    TestHost t(screen);
    auto check = [&] {
        auto nodes = t.host().visibleNodes();
        ASSERT_GT(nodes.size(), 6u);
        for (Node* n : nodes) EXPECT_EQ(t.host().nodeByKey(n->key().str()), n) << n->key().view();
    };
    check();
    const std::string before = t.get(Query::byText("b")).key().str();
    screen->names = std::vector<std::string>{"c", "b", "a", "d"};
    t.settle();
    check();
    EXPECT_EQ(t.get(Query::byText("b")).key().view(), before) << "a text keeps its key with its row's id";
}

// Nodes and the lists they hold start on a cache line whether a block is new or reused, so a
// node of three lines is read with three.
TEST(BlockPoolTest, BlocksStartOnACacheLine) {
    for (std::size_t bytes : {std::size_t{1}, std::size_t{24}, std::size_t{64}, std::size_t{65}, std::size_t{200},
                              sizeof(Node), std::size_t{1000}, std::size_t{1500}, std::size_t{4096}, std::size_t{65536}}) {
        std::vector<void*> blocks;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 3; ++i) {
                void* p = takeBlock(bytes);
                EXPECT_TRUE(onCacheLine(p)) << bytes << " bytes, round " << round;
                std::memset(p, 0xa5, bytes);  // the whole block is there to use
                blocks.push_back(p);
            }
            for (void* p : blocks) giveBlock(p, bytes);
            blocks.clear();
        }
    }
    std::vector<NodePtr> nodes;
    for (int i = 0; i < 8; ++i) nodes.push_back(makeNode(Kind::text));
    for (auto& n : nodes) EXPECT_TRUE(onCacheLine(n.get()));
}

// Blocks asked for one after another on a thread lie one after another, whatever their sizes: a
// row's nodes and lists are then read as one stream.
TEST(BlockPoolTest, BlocksCutInTurnLieSideBySide) {
    if (!kBlocksPooled) GTEST_SKIP() << "every block comes from the general allocator here";
    std::vector<char*> blocks;
    const std::size_t sizes[] = {sizeof(Node), 64, 128, sizeof(Node), 24};
    std::thread([&] {
        for (std::size_t bytes : sizes) blocks.push_back(static_cast<char*>(takeBlock(bytes)));
        for (std::size_t i = 0; i < blocks.size(); ++i) giveBlock(blocks[i], sizes[i]);
    }).join();
    for (std::size_t i = 1; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i] - blocks[i - 1], static_cast<std::ptrdiff_t>((sizes[i - 1] + 63) / 64 * 64)) << "block " << i;
}

// What a thread took and gave back goes back to the system: beyond what the pool keeps at once,
// and all of it when the thread ends, though the blocks were cut from shared slabs.
TEST(BlockPoolTest, AThreadsBlocksGoBackToTheSystem) {
    if (!kBlocksPooled) GTEST_SKIP() << "the sanitizer's allocator holds the blocks, out of the general allocator's sight";
    const auto held = [] {
        const auto m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const std::size_t before = held();
    std::size_t peak = 0, afterGiving = 0;
    std::thread([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 400000; ++i) blocks.push_back(takeBlock(i % 3 == 0 ? sizeof(Node) : 64));
        peak = held();
        for (std::size_t i = 0; i < blocks.size(); ++i) giveBlock(blocks[i], i % 3 == 0 ? sizeof(Node) : 64);
        std::vector<void*>().swap(blocks);
        afterGiving = held();
    }).join();
    const std::size_t after = held();
    ASSERT_GT(peak, before + (std::size_t{40} << 20));
    EXPECT_LT(afterGiving, peak - (std::size_t{10} << 20)) << "blocks beyond what the pool keeps stayed taken";
    EXPECT_LT(after, before + (std::size_t{1} << 20)) << "the thread's end left its blocks taken";
}

} // namespace
