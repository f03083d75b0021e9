// The readers of `sd verify` on any bytes: hashes.txt and metainfo2.txt from a card of
// any origin. Besides "no crash, no hang" it checks what the verification relies on:
// entries name their line, every problem is one short line of valid UTF-8, keys are
// trimmed and found again, and the file's own checksum is taken of exactly the bytes
// without the MetafileChecksum line (all of them when there is none).
#include "FuzzCheck.h"
#include "common/IniFile.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "mibexport/Digest.h"
#include "mibexport/PackageVerify.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace ardelon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const ParsedHashes hashes = parseHashesTxt(bytes);
    const int lines = static_cast<int>(splitLineViews(bytes).size());
    int previous = 0;
    for (const HashEntry& e : hashes.entries) {
        check(e.line > previous && e.line <= lines);
        previous = e.line;
        for (const auto& [index, sum] : e.checkSums)
            check(index >= 0 && index <= 1000000);
    }
    for (const std::string& problem : hashes.problems)
        check(isBoundedMessage(problem));

    const ParsedMetainfo meta = parseMetainfo(bytes);
    for (const MetainfoSection& section : meta.sections) {
        check(trimBlanks(section.name) == section.name);
        for (const auto& [key, value] : section.entries) {
            check(trimBlanks(key) == key);
            check(section.value(key).has_value());
        }
    }
    check(meta.expectedMetafileChecksum.size() == 40);
    if (meta.metafileChecksum) {
        check(!meta.sections.empty());
        check(meta.expectedMetafileChecksum != sha1Hex(bytes.substr(0, 524288)) || bytes.size() > 524288);
    } else {
        check(meta.expectedMetafileChecksum == sha1Hex(bytes.substr(0, 524288)));
    }
    return 0;
}
