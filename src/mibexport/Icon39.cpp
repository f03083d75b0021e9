#include "mibexport/Icon39.h"

#include "common/Error.h"
#include "common/Translator.h"

#include <spng.h>

#include <memory>

namespace ardelon {

namespace {

struct CtxDeleter {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

[[noreturn]] void fail(const std::string& sourceName, int rc) {
    throw Error(fmt(tr("Cannot read the PNG picture '%s': %s"), sourceName, std::string(spng_strerror(rc))));
}

// The source as 8-bit RGBA without its transparency chunk: a palette pixel takes its
// entry's colour and is opaque; grey and 16-bit sources are scaled to 8-bit RGBA; an
// alpha channel is kept.
RgbaImage decodeUntransparent(std::string_view bytes, const std::string& sourceName) {
    std::unique_ptr<spng_ctx, CtxDeleter> ctx(spng_ctx_new(0));
    if (!ctx)
        throw Error(tr("Out of memory"));
    // Icons are tiny; a hostile header must not make us allocate gigabytes.
    spng_set_image_limits(ctx.get(), 8192, 8192);
    spng_set_chunk_limits(ctx.get(), 16u << 20, 64u << 20);
    if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()))
        fail(sourceName, rc);
    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx.get(), &ihdr))
        fail(sourceName, rc);
    size_t size = 0;
    if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size))
        fail(sourceName, rc);
    RgbaImage img;
    img.width = static_cast<int>(ihdr.width);
    img.height = static_cast<int>(ihdr.height);
    img.pixels.resize(size);
    // No SPNG_DECODE_TRNS: the transparency chunk is not applied.
    if (int rc = spng_decode_image(ctx.get(), img.pixels.data(), size, SPNG_FMT_RGBA8, 0))
        fail(sourceName, rc);
    return img;
}

RgbaImage place39(const RgbaImage& src) {
    RgbaImage out;
    out.width = kIcon39;
    out.height = kIcon39;
    out.pixels.assign(static_cast<size_t>(kIcon39) * kIcon39 * 4, 0); // black, fully transparent
    // Truncated toward zero: a 34-pixel icon moves 2 to the right, a 45-pixel one 3 to the left.
    const int h = (kIcon39 - src.width) / 2;
    for (int y = 0; y < kIcon39 && y < src.height; ++y) {
        for (int x = 0; x < kIcon39; ++x) {
            if (x < h || x > src.width + h - 1)
                continue;
            const uint8_t* s = src.at(x - h, y);
            uint8_t* d = out.at(x, y);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = s[3];
        }
    }
    return out;
}

} // namespace

RgbaImage icon39Pixels(std::string_view pngBytes, const std::string& sourceName) {
    RgbaImage src = decodeUntransparent(pngBytes, sourceName);
    return src.width == kIcon39 ? src : place39(src);
}

std::string makeIcon39(std::string_view pngBytes, const std::string& sourceName) {
    RgbaImage src = decodeUntransparent(pngBytes, sourceName);
    if (src.width == kIcon39)
        return std::string(pngBytes);
    return encodePng(place39(src));
}

} // namespace ardelon
