// The INI editor on any bytes: reading keeps every byte, and an edit reads back as written.
#include "common/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ardelon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.loadFromBytes(bytes);
    if (ini.toBytes() != bytes)
        std::abort();
    for (const auto& section : ini.sections())
        for (const auto& key : ini.keys(section))
            (void)ini.value(section, key);
    // Names the input cannot spell in a way that confuses the parser.
    ini.writeString("fuzz", "Key", " \"1\"");
    auto v = ini.value(" FUZZ ", "key");
    if (!v || *v != " \"1\"")
        std::abort();
    ini.deleteKey("fuzz", "key");
    if (ini.value("fuzz", "key"))
        std::abort();
    return 0;
}
