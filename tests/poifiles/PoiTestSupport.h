#pragma once

#include "common/Progress.h"
#include "common/TextFile.h"

#include <string>

// Shared by the POI file tests.
inline std::string fixturePath(const std::string& name) {
    return std::string(ARDELON_POI_FIXTURES) + "/" + name;
}
inline std::string fixture(const std::string& name) {
    return ardelon::readFileBytes(fixturePath(name));
}

// Progress that checks the readers' use of it: never beyond the maximum, never backwards.
class CheckingProgress : public ardelon::Progress {
public:
    long long maximum = 0, position = 0, steps = 0;
    bool wentBackwards = false, finished = false;
    std::string text;
    void setMaximum(long long m) override { maximum = m; }
    void setPosition(long long p) override {
        if (p < position)
            wentBackwards = true;
        position = p;
    }
    void step(long long by) override {
        position += by;
        ++steps;
    }
    void setText(const std::string& t) override { text = t; }
    void finish() override { finished = true; }
};

// A string literal with its embedded zero bytes, without the terminating one.
template <std::size_t N> std::string bytesOf(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}
