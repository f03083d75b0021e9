// The memory a catalogue takes while it is parsed, counted at the allocator: every
// operator new of this program goes through the counter below, so this test has a
// program of its own.
#include "online/Catalogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

// Each block carries its size in front, so a delete without size can count it too.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* counted(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (!block)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const long long live = g_live += static_cast<long long>(size);
    for (long long peak = g_peak; live > peak && !g_peak.compare_exchange_weak(peak, live);) {
    }
    return static_cast<char*>(block) + kHeader;
}

void uncounted(void* p) noexcept {
    if (!p)
        return;
    void* block = static_cast<char*>(p) - kHeader;
    g_live -= static_cast<long long>(*static_cast<std::size_t*>(block));
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

using namespace ardelon;

namespace {

// Short entries (a name and a file name) in groups of a thousand: the shape where the
// tree's own cost weighs most against the text.
std::string shortEntries(size_t bytes) {
    std::string out = R"({"C": {"url": "http://h/", "poitype": "gpx", "compression": false, "updated": "x",)"
                      R"( "categories": [)";
    for (int group = 0; out.size() < bytes; ++group) {
        out += group ? ",\n" : "\n";
        out += R"({"name": "Region )" + std::to_string(group) + R"(", "child": [)";
        for (int i = 0; i < 1000 && out.size() < bytes; ++i) {
            const std::string n = std::to_string(group * 1000 + i);
            out += (i ? ",\n " : "\n ") + (R"({"name": "Camp )" + n + R"(", "gpx": "c)" + n + R"(.gpx"})");
        }
        out += "]}";
    }
    return out + "]}}";
}

} // namespace

TEST(CatalogueMemory, ParsingTakesAtMostThreeTimesTheTextSize) {
    const std::string text = shortEntries(4 << 20);
    const long long before = g_live;
    g_peak = before;
    size_t leaves = 0;
    {
        const std::optional<CatalogueNode> root = parseCatalogue(text);
        ASSERT_TRUE(root);
        for (const CatalogueNode& group : root->children)
            leaves += group.children.size();
    }
    EXPECT_GT(leaves, 80000u);
    const double ratio = static_cast<double>(g_peak - before) / static_cast<double>(text.size());
    EXPECT_LE(ratio, 3.0) << "peak " << (g_peak - before) << " bytes for a text of " << text.size();
}
