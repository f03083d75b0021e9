// The map disc's tag-line readers on any bytes, read as every definition file at once
// (cdrom.toc, the DIC file, INFO25.PSC, a language category file). Besides "no crash,
// no hang" it checks what the disc load relies on: fields hold no line break, the folder
// name of TPD-UPI no '/', the line index finds every line, every tree node reads as
// nodeText says, and every error is one short line of valid UTF-8.
#include "FuzzCheck.h"
#include "common/Error.h"
#include "common/TextCodec.h"
#include "mapdisc/TagLines.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

using namespace ardelon;
using namespace ardelon::mapdisc;

namespace {

bool oneLine(std::string_view s) {
    return s.find_first_of("\r\n") == std::string_view::npos;
}

void checkMessage(const Error& e) {
    const std::string_view what = e.what();
    check(isBoundedMessage(what));
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool has(std::span<const int> sorted, int i) {
    return std::is_sorted(sorted.begin(), sorted.end()) &&
           std::binary_search(sorted.begin(), sorted.end(), i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = definitionText(bytes);
    check(isValidUtf8(text));

    const CdromToc toc = parseCdromToc(bytes);
    for (const auto* field : {&toc.dbver, &toc.volume, &toc.version, &toc.area})
        check(!*field || oneLine(**field));
    if (const auto upi = parseTpdUpi(bytes))
        check(oneLine(*upi) && upi->find('/') == std::string::npos);
    try {
        for (const LanguageEntry& l : parseInfo25(bytes).languages)
            check(oneLine(l.name) && l.number.value >= 0 && l.number.value <= 99);
    } catch (const Error& e) {
        checkMessage(e);
    }

    const CategoryText category(text);
    for (std::size_t i = 0; i < category.lines().size(); ++i) {
        const std::string_view line = category.lines()[i];
        check(oneLine(line));
        std::size_t tagEnd = 0;
        while (tagEnd < line.size() && !isBlank(line[tagEnd]))
            ++tagEnd;
        if (tagEnd == 0)
            continue;
        std::size_t keyStart = tagEnd;
        while (keyStart < line.size() && isBlank(line[keyStart]))
            ++keyStart;
        std::size_t keyEnd = keyStart;
        while (keyEnd < line.size() && !isBlank(line[keyEnd]))
            ++keyEnd;
        const std::string_view tag = line.substr(0, tagEnd), key = line.substr(keyStart, keyEnd - keyStart);
        check(has(category.linesWithTag(tag), static_cast<int>(i)));
        check(has(category.linesOf(tag, key), static_cast<int>(i)));
        try {
            const int n = toInteger(std::string(key));
            check(toInteger(std::to_string(n)) == n);
        } catch (const Error& e) {
            checkMessage(e);
        }
    }

    DiscTree tree;
    constexpr std::size_t kMaxNodes = 2000;
    try {
        buildCategoryTree(
            category, tree, [](int id) { return id % 3 - 1; }, "[Unlinked items]", kMaxNodes);
    } catch (const Error& e) {
        checkMessage(e);
        return 0;
    }
    check(tree.size() <= kMaxNodes + 1);
    int looked = 0;
    tree.forEach([&](DiscNode* node) {
        check(oneLine(node->rec.catname));
        if (node->rec.catid != -1)
            check(node->text == nodeText(node->rec.catname, node->rec.catid, node->rec.custompoi));
        // A node's path leads to a node with its id (the first of equal paths).
        const DiscNode* found = tree.findByPath(DiscTree::pathOf(node));
        check(found && found->rec.catid == node->rec.catid);
        return ++looked < 200;
    });
    return 0;
}
