/*
 * Loads a gettext .mo catalogue into a map from English text to translated text, and looks texts
 * up in it. load clears the map, builds the catalogue path under the program folder and hands it
 * to loadFile. loadFile parses into a local map and merges it only after every entry was read, so
 * a catalogue that fails part-way adds nothing. translate gives back the English text itself when
 * there is no entry for it.
 */
#include "common/Translator.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ardelon {

Translator& Translator::instance() {
    static Translator t;
    return t;
}

void Translator::clear() {
    m_messages.clear();
    m_code = "en";
}

bool Translator::load(const std::string& programDir, const std::string& code) {
    clear();
    if (code.empty() || code == "en")
        return false;
    std::string dir = programDir;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    bool ok = loadFile(dir + "locale/" + code + "/LC_MESSAGES/default.mo");
    // The code is kept even when no catalogue was found, so code() names the language asked for.
    m_code = code;
    return ok;
}

// The .mo layout: magic, revision, count, offset of originals, offset of translations,
// each table holding (length, offset) pairs. Every access is bounds-checked, so a
// truncated or hostile catalogue only means English texts.
bool Translator::loadFile(const std::string& moPath) {
    std::ifstream in(moPath, std::ios::binary);
    if (!in)
        return false;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Twenty bytes hold the five header words: magic, revision, count and the two table offsets.
    if (data.size() < 20)
        return false;
    auto raw32 = [&](size_t off) -> uint32_t {
        uint32_t v;
        std::memcpy(&v, data.data() + off, 4);
        return v;
    };
    // The magic is read in host byte order; the reversed value means the file was written with the
    // other byte order, so every later word is swapped.
    bool swap;
    if (raw32(0) == 0x950412de)
        swap = false;
    else if (raw32(0) == 0xde120495)
        swap = true;
    else
        return false;
    auto u32 = [&](size_t off, bool& ok) -> uint32_t {
        if (off + 4 > data.size()) {
            ok = false;
            return 0;
        }
        uint32_t v = raw32(off);
        if (swap)
            v = __builtin_bswap32(v);
        return v;
    };
    bool ok = true;
    uint32_t count = u32(8, ok);
    uint32_t origOff = u32(12, ok);
    uint32_t transOff = u32(16, ok);
    if (!ok)
        return false;
    std::unordered_map<std::string, std::string> messages;
    for (uint32_t i = 0; i < count && ok; ++i) {
        // Entry i sits at table offset plus i times 8, e.g. origOff 28 and i 2 give the length at
        // 44 and the offset at 48; size_t keeps the sum from wrapping.
        uint32_t ol = u32(size_t(origOff) + size_t(i) * 8, ok);
        uint32_t oo = u32(size_t(origOff) + size_t(i) * 8 + 4, ok);
        uint32_t tl = u32(size_t(transOff) + size_t(i) * 8, ok);
        uint32_t to = u32(size_t(transOff) + size_t(i) * 8 + 4, ok);
        // A single out-of-range entry rejects the whole catalogue, not just that entry.
        if (!ok || size_t(oo) + ol > data.size() || size_t(to) + tl > data.size())
            return false;
        std::string key(data, oo, ol);
        std::string value(data, to, tl);
        if (key.empty())
            continue; // the header entry
        // Plural forms keep their singular; context entries are used as they are.
        if (auto z = key.find('\0'); z != std::string::npos)
            key.resize(z);
        if (auto z = value.find('\0'); z != std::string::npos)
            value.resize(z);
        // An empty translation is dropped so that the English text shows.
        if (!value.empty())
            messages.emplace(std::move(key), std::move(value));
    }
    // insert keeps entries already present, so a key loaded earlier by loadFile wins over the same
    // key here.
    m_messages.insert(messages.begin(), messages.end());
    return true;
}

std::string Translator::translate(const std::string& english) const {
    if (m_messages.empty())
        return english;
    auto it = m_messages.find(english);
    return it == m_messages.end() ? english : it->second;
}

} // namespace ardelon
