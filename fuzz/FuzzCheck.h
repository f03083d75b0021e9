#pragma once

#include "common/TextCodec.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

// What the harnesses check besides the sanitizers. A failed check names its line and
// aborts, so libFuzzer keeps the input that caused it.
inline void checkAt(bool condition, const char* file, int line) {
    if (!condition) {
        std::fprintf(stderr, "check failed at %s:%d\n", file, line);
        std::abort();
    }
}
#define check(condition) checkAt((condition), __FILE__, __LINE__)

// A message the program may show quotes file text as it must: one line of valid UTF-8,
// bounded in length (in characters: a quote of 200 non-Latin characters is as short on the
// screen as one of 200 Latin ones).
inline bool isBoundedMessage(std::string_view what) {
    std::size_t chars = 0;
    for (const char c : what)
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return what.find_first_of("\r\n") == std::string_view::npos && ardelon::isValidUtf8(what) && chars < 400;
}
