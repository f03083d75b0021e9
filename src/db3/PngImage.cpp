/*
 * Decodes, encodes and reworks PNG pictures through spng. Each decode opens its own size-limited
 * decoder over the caller's bytes, reads the header and converts the pixels to 8-bit RGBA.
 * decodePng also turns the bKGD chunk into an RGB colour according to the colour type.
 * flattenAlpha blends onto that colour, boxResample scales by area averaging, and iconThumbnail
 * chains decode, flatten and resample, then clears alpha on pure black. spng failures become Error
 * carrying the source name and spng's message.
 */
#include "db3/PngImage.h"

#include "common/Error.h"
#include "common/Translator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <spng.h>

namespace ardelon {

namespace {

// Caps both width and height of a decoded picture.
constexpr uint32_t kMaxSide = 8192;

// Lets Ctx free the spng context on every exit path, including the throws from fail.
struct CtxDeleter {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxDeleter>;

// rc is an spng error code; spng_strerror supplies its text.
[[noreturn]] void fail(const std::string& sourceName, int rc) {
    throw Error(fmt(tr("Cannot read the PNG picture '%s': %s"), sourceName, std::string(spng_strerror(rc))));
}

Ctx openDecoder(std::string_view bytes, const std::string& sourceName) {
    Ctx ctx(spng_ctx_new(0));
    if (!ctx)
        throw Error(tr("Out of memory"));
    spng_set_image_limits(ctx.get(), kMaxSide, kMaxSide);
    // Caps a single chunk at 16 MiB and the chunk data spng keeps in total at 64 MiB.
    spng_set_chunk_limits(ctx.get(), 16u << 20, 64u << 20);
    if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()))
        fail(sourceName, rc);
    return ctx;
}

// Scales a bKGD sample of the given bit depth to 8 bits: 2-bit 3 gives 3*85=255, 4-bit 15 gives
// 15*17=255, 16-bit 0xABCD keeps 0xAB, 1-bit nonzero gives 255, and 8-bit is unchanged.
uint8_t to8(uint16_t v, int bitDepth) {
    switch (bitDepth) {
    case 1: return v ? 255 : 0;
    case 2: return static_cast<uint8_t>(v * 85);
    case 4: return static_cast<uint8_t>(v * 17);
    case 16: return static_cast<uint8_t>(v >> 8);
    default: return static_cast<uint8_t>(v);
    }
}

} // namespace

// Reads the header only; no pixel data is decoded.
void pngSize(std::string_view bytes, const std::string& sourceName, int& width, int& height) {
    Ctx ctx = openDecoder(bytes, sourceName);
    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx.get(), &ihdr))
        fail(sourceName, rc);
    width = static_cast<int>(ihdr.width);
    height = static_cast<int>(ihdr.height);
}

namespace {

// The pixels as 8-bit RGBA, and the header in `ihdr`; `flags` are spng's decode flags.
RgbaImage decodeRgba(spng_ctx* ctx, const std::string& sourceName, int flags, spng_ihdr& ihdr) {
    if (int rc = spng_get_ihdr(ctx, &ihdr))
        fail(sourceName, rc);
    size_t size = 0;
    // For RGBA8 this is width*height*4 bytes, which is the pixel layout RgbaImage expects.
    if (int rc = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size))
        fail(sourceName, rc);
    RgbaImage image;
    image.width = static_cast<int>(ihdr.width);
    image.height = static_cast<int>(ihdr.height);
    image.pixels.resize(size);
    if (int rc = spng_decode_image(ctx, image.pixels.data(), size, SPNG_FMT_RGBA8, flags))
        fail(sourceName, rc);
    return image;
}

} // namespace

// Passing flags 0 leaves tRNS unapplied, so palette and colour-key pixels keep full alpha.
RgbaImage decodePngWithoutTransparency(std::string_view bytes, const std::string& sourceName) {
    Ctx ctx = openDecoder(bytes, sourceName);
    spng_ihdr ihdr{};
    return decodeRgba(ctx.get(), sourceName, 0, ihdr);
}

DecodedPng decodePng(std::string_view bytes, const std::string& sourceName) {
    Ctx ctx = openDecoder(bytes, sourceName);
    spng_ihdr ihdr{};
    DecodedPng out;
    // SPNG_DECODE_TRNS turns the tRNS chunk into alpha values.
    out.image = decodeRgba(ctx.get(), sourceName, SPNG_DECODE_TRNS, ihdr);

    spng_bkgd bkgd{};
    // Without bKGD, hasBackground stays false and background stays {0,0,0}, so flattening uses
    // black.
    if (spng_get_bkgd(ctx.get(), &bkgd) == 0) {
        out.hasBackground = true;
        if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
            spng_plte plte{};
            // A missing palette or an out-of-range index drops the background; background then
            // stays black.
            if (spng_get_plte(ctx.get(), &plte) == 0 && bkgd.plte_index < plte.n_entries) {
                out.background[0] = plte.entries[bkgd.plte_index].red;
                out.background[1] = plte.entries[bkgd.plte_index].green;
                out.background[2] = plte.entries[bkgd.plte_index].blue;
            } else {
                out.hasBackground = false;
            }
        } else if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                   ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) {
            // A grey sample is copied into all three channels.
            uint8_t g = to8(bkgd.gray, ihdr.bit_depth);
            out.background[0] = out.background[1] = out.background[2] = g;
        } else {
            out.background[0] = to8(bkgd.red, ihdr.bit_depth);
            out.background[1] = to8(bkgd.green, ihdr.bit_depth);
            out.background[2] = to8(bkgd.blue, ihdr.bit_depth);
        }
    }
    return out;
}

std::string encodePng(const RgbaImage& image) {
    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx)
        throw Error(tr("Out of memory"));
    // Makes the encoder write into memory, which spng_get_png_buffer hands back afterwards.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(image.width);
    ihdr.height = static_cast<uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // If the header is rejected, encoding is skipped and both failures share one message.
    int rc = spng_set_ihdr(ctx.get(), &ihdr);
    if (rc == 0)
        rc = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                               SPNG_ENCODE_FINALIZE);
    if (rc)
        throw Error(fmt(tr("Cannot write the PNG picture: %s"), std::string(spng_strerror(rc))));
    size_t len = 0;
    int err = 0;
    void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
    if (!buf)
        throw Error(fmt(tr("Cannot write the PNG picture: %s"), std::string(spng_strerror(err))));
    // The bytes are copied into the string before buf is released with std::free.
    std::string out(static_cast<const char*>(buf), len);
    std::free(buf);
    return out;
}

RgbaImage flattenAlpha(const RgbaImage& image, const uint8_t background[3]) {
    RgbaImage out = image;
    // Only whole pixels are visited. Rounding is to the nearest value: colour 200 at alpha 128
    // over 0 gives (25600+127)/255 = 100.
    for (size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
        unsigned a = out.pixels[i + 3];
        for (int c = 0; c < 3; ++c)
            out.pixels[i + c] =
                static_cast<uint8_t>((out.pixels[i + c] * a + background[c] * (255 - a) + 127) / 255);
        out.pixels[i + 3] = 255;
    }
    return out;
}

// Target pixel tx covers source span [tx*sx, (tx+1)*sx). When 40 px shrink to 20, sx=2 and target
// 0 averages sources 0 and 1 equally. When enlarging, sx=0.5 and target 1 takes only source 0.
RgbaImage boxResample(const RgbaImage& image, int width, int height) {
    RgbaImage out;
    out.width = width;
    out.height = height;
    // The output is zero-filled first, so an empty source yields fully transparent black.
    out.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    if (image.empty() || width <= 0 || height <= 0)
        return out;
    const double sx = static_cast<double>(image.width) / width;
    const double sy = static_cast<double>(image.height) / height;
    for (int ty = 0; ty < height; ++ty) {
        const double y0 = ty * sy, y1 = y0 + sy;
        for (int tx = 0; tx < width; ++tx) {
            const double x0 = tx * sx, x1 = x0 + sx;
            double acc[4] = {0, 0, 0, 0};
            double total = 0;
            for (int y = static_cast<int>(y0); y < image.height && y < y1; ++y) {
                // wy is the vertical overlap of source row y with the span; a row that only
                // touches the span's edge gets 0 and is skipped.
                const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                if (wy <= 0)
                    continue;
                for (int x = static_cast<int>(x0); x < image.width && x < x1; ++x) {
                    const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
                    if (wx <= 0)
                        continue;
                    const double w = wx * wy;
                    const uint8_t* p = image.at(x, y);
                    for (int c = 0; c < 4; ++c)
                        acc[c] += p[c] * w;
                    total += w;
                }
            }
            uint8_t* q = out.at(tx, ty);
            for (int c = 0; c < 4; ++c)
                q[c] = total > 0 ? static_cast<uint8_t>(std::lround(acc[c] / total)) : 0;
        }
    }
    return out;
}

RgbaImage flattenedPicture(std::string_view pngBytes, const std::string& sourceName) {
    DecodedPng d = decodePng(pngBytes, sourceName);
    // Flattening uses black when the file names no background.
    return flattenAlpha(d.image, d.background);
}

RgbaImage iconThumbnail(std::string_view pngBytes, const std::string& sourceName) {
    return iconThumbnail(decodePng(pngBytes, sourceName));
}

RgbaImage iconThumbnail(const DecodedPng& png) {
    // The image is flattened before resampling, so averages mix opaque colours only. Any result
    // that is exactly black then becomes transparent, including black that was opaque in the
    // source.
    RgbaImage small = boxResample(flattenAlpha(png.image, png.background), kThumbnailWidth, kThumbnailHeight);
    for (size_t i = 0; i + 3 < small.pixels.size(); i += 4)
        if (small.pixels[i] == 0 && small.pixels[i + 1] == 0 && small.pixels[i + 2] == 0)
            small.pixels[i + 3] = 0;
    return small;
}

} // namespace ardelon
