// The batch list as a rebuild reads it: the file's bytes decoded (a byte-order mark
// decides, else the ANSI code page), cut into lines by the splitter the ASC reader also
// uses, and each line taken apart into category id and quoted path. Besides "no crash"
// it checks what the rebuild relies on: no line holds a line break, the lines and their
// breaks add up to the whole text, and a path written by lineFor reads back unchanged.
#include "FuzzCheck.h"
#include "common/CaseFold.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "db3/BatchList.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace ardelon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = decodeText(bytes, TextCodec(TextEncoding::Ansi, "WINDOWS-1252"));
    check(isValidUtf8(text));

    const std::vector<std::string_view> lines = splitLineViews(text);
    std::size_t covered = 0;
    for (std::string_view line : lines) {
        check(line.find_first_of("\r\n") == std::string_view::npos);
        // Each view lies inside the text, after the previous one.
        check(line.data() >= text.data() + covered && line.data() + line.size() <= text.data() + text.size());
        covered = static_cast<std::size_t>(line.data() - text.data()) + line.size();
        // Only line breaks lie between one line and the next.
        const std::size_t next = covered;
        check(next == text.size() || text[next] == '\r' || text[next] == '\n');

        const std::string name = BatchList::nameOf(line);
        const std::string value = BatchList::valueOf(line);
        check(name.size() + (line.find('=') == std::string_view::npos ? 0 : 1 + value.size()) == line.size());
        const std::string path = BatchList::dequote(value);
        // Whatever path came out, writing it again and reading it back gives it unchanged.
        const std::string again = BatchList::lineFor(7, path);
        check(BatchList::nameOf(again) == "7");
        check(BatchList::dequote(BatchList::valueOf(again)) == path);
        check(equalsIgnoringCase(line, line));
    }
    return 0;
}
