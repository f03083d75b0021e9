#include "mibexport/Metainfo.h"

#include "common/IniFile.h"
#include "common/Regex.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "mibexport/Digest.h"

#include <algorithm>

namespace ardelon {

namespace {

std::string quotedNumber(int32_t n) { return fmt(" \"%d\"", n); }
std::string quotedText(const std::string& s) { return fmt(" \"%s\"", s); }

} // namespace

void updateMetainfo(const std::string& path, const MetainfoValues& v, const WriteOptions& options) {
    IniFile ini(path, "\r\n");
    ini.load();
    // The checksum covers the file without its own entry, so the old one goes first.
    ini.deleteKey("common", "MetafileChecksum");
    ini.writeString(v.dirSection, "FileSize", quotedNumber(v.dirSize));
    ini.writeString(v.dirSection, "CheckSum", quotedText(v.dirCheckSum));
    ini.writeString(v.fileSection, "FileSize", quotedNumber(v.fileSize));
    ini.writeString(v.fileSection, "CheckSum", quotedText(v.fileCheckSum));

    // The first standard segment of the file as it would be saved now: the same digest as
    // saving it and reading it back, without writing the file twice.
    const std::string without = ini.toBytes();
    const std::string checksum =
        without.empty() ? std::string()
                        : sha1Hex(std::string_view(without).substr(0, std::min<size_t>(without.size(),
                                                                                         kDigestBlocks * kDigestChunk)));
    ini.writeString("common", v.checksumKey, quotedText(checksum));

    // The entry reads "MetafileChecksum = ..." like the template's own entries; every
    // line ends with CR LF, the last one too.
    const TextCodec ansi(TextEncoding::Ansi);
    RegexMatcher re;
    const std::string text =
        re.replaceAll("MetafileChecksum=", decodeText(ini.toBytes(), ansi), "MetafileChecksum =");
    saveLinesCrLf(path, splitLines(text), ansi, options);
}

} // namespace ardelon
