#pragma once

#include "common/TextCodec.h"

#include <cstdlib>
#include <string_view>

// What the harnesses check besides the sanitizers. A failed check aborts, so libFuzzer
// keeps the input that caused it.
inline void check(bool condition) {
    if (!condition)
        std::abort();
}

// A message the program may show quotes file text as it must: one line of valid UTF-8,
// bounded in length.
inline bool isBoundedMessage(std::string_view what) {
    return what.find_first_of("\r\n") == std::string_view::npos && ardelon::isValidUtf8(what) && what.size() < 400;
}
