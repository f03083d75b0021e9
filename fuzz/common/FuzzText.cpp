// Text decoding and encoding on any bytes: the result is always valid UTF-8, and text
// that came out of a decoder survives the Unicode encodings unchanged.
#include "common/TextCodec.h"
#include "common/TextFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ardelon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int i = 0; i < 6; ++i) {
        TextCodec codec = TextCodec::fromIndex(i);
        std::string text = decodeText(bytes, codec);
        if (!isValidUtf8(text))
            std::abort();
        std::string again = codec.encode(text);
        TextEncoding e = codec.encoding();
        if ((e == TextEncoding::Utf8 || e == TextEncoding::Utf16LE || e == TextEncoding::Utf16BE ||
             e == TextEncoding::Utf7) &&
            codec.decode(again) != text)
            std::abort();
    }
    return 0;
}
