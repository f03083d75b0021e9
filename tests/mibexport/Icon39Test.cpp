/*
 * Tests for makeIcon39, which turns PNG bytes into a 39×39 icon. Each test builds a source PNG,
 * either from a marked RGBA image or from raw palette or grey rows, passes it through makeIcon39
 * and decodes the result to check pixels. Narrow sources are expected to be centred between
 * transparent columns, wide ones cut on both sides, and short ones padded with transparent rows
 * below. A 39×39 source is expected back byte for byte, and undecodable input must throw an Error
 * that names its source.
 */
#include "common/Error.h"
#include "db3/PngImage.h"
#include "mibexport/Icon39.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdlib>
#include <memory>

using namespace ardelon;

namespace {

// A picture whose every pixel tells where it came from.
RgbaImage marked(int w, int h) {
    RgbaImage img;
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.at(x, y);
            // Red is x*5 and green is y*5, so a pixel shows which source column and row it came
            // from; for example x=33 gives 165. The largest source here is 45 pixels, so 44*5 =
            // 220 still fits in a byte. Blue 100 and alpha 200 can never be confused with
            // transparent padding (0,0,0,0).
            p[0] = static_cast<uint8_t>(x * 5);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = 100;
            p[3] = 200;
        }
    return img;
}

// Encodes raw PNG-format rows with our own header (palette and grey sources).
std::string encodeRaw(const spng_ihdr& ihdr, const std::vector<uint8_t>& rows, const spng_plte* plte = nullptr,
                      const spng_trns* trns = nullptr) {
    // The custom deleter frees the encoder context on every return path.
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    // The PNG is encoded to memory and fetched afterwards with spng_get_png_buffer.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // Local copies are made because the spng setters take non-const pointers.
    spng_ihdr h = ihdr;
    spng_set_ihdr(ctx.get(), &h);
    if (plte) {
        spng_plte p = *plte;
        spng_set_plte(ctx.get(), &p);
    }
    if (trns) {
        spng_trns t = *trns;
        spng_set_trns(ctx.get(), &t);
    }
    std::vector<uint8_t> data = rows;
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions that
    // return void.
    EXPECT_EQ(spng_encode_image(ctx.get(), data.data(), data.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    size_t size = 0;
    int err = 0;
    void* png = spng_get_png_buffer(ctx.get(), &size, &err);
    std::string out(static_cast<const char*>(png), size);
    // spng allocates the returned buffer, so the caller releases it with free after copying it
    // into the string.
    std::free(png);
    return out;
}

void expectPixel(const RgbaImage& img, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t* p = img.at(x, y);
    EXPECT_EQ(p[0], r) << x << "," << y;
    EXPECT_EQ(p[1], g) << x << "," << y;
    EXPECT_EQ(p[2], b) << x << "," << y;
    EXPECT_EQ(p[3], a) << x << "," << y;
}

// The second argument is only a label for decodePng.
RgbaImage decoded(const std::string& png) { return decodePng(png, "out").image; }

} // namespace

// 34 columns leave 5 to fill: 2 transparent on the left and 3 on the right. Source column 0 lands
// at x=2 and column 33 at x=35.
TEST(Icon39, NarrowIconIsCentredWithTransparentEdges) {
    const std::string out = makeIcon39(encodePng(marked(34, 39)), "icon");
    const RgbaImage img = decoded(out);
    ASSERT_EQ(img.width, 39);
    ASSERT_EQ(img.height, 39);
    for (int y : {0, 20, 38}) {
        for (int x : {0, 1, 36, 37, 38})
            expectPixel(img, x, y, 0, 0, 0, 0);
        expectPixel(img, 2, y, 0, static_cast<uint8_t>(y * 5), 100, 200);
        expectPixel(img, 35, y, 33 * 5, static_cast<uint8_t>(y * 5), 100, 200);
    }
}

// 45 columns lose 6, 3 on each side, so x=0 shows source column 3 and x=38 shows column 41. A
// 20-row source keeps rows 0–19 at the top, and rows 20–38 are transparent.
TEST(Icon39, WideIconIsCutOnBothSidesAndShortOneGetsTransparentRows) {
    const RgbaImage wide = decoded(makeIcon39(encodePng(marked(45, 20)), "icon"));
    ASSERT_EQ(wide.width, 39);
    ASSERT_EQ(wide.height, 39);
    expectPixel(wide, 0, 0, 3 * 5, 0, 100, 200);   // three columns cut on the left
    expectPixel(wide, 38, 19, 41 * 5, 19 * 5, 100, 200); // three on the right
    expectPixel(wide, 10, 20, 0, 0, 0, 0);        // below the source: transparent

    const RgbaImage tall = decoded(makeIcon39(encodePng(marked(34, 45)), "icon"));
    EXPECT_EQ(tall.height, 39);
    // Row 38 shows source row 38, so a tall source keeps its top and loses its bottom rows.
    expectPixel(tall, 2, 38, 0, 38 * 5, 100, 200);
}

TEST(Icon39, IconOf39PixelsIsKeptAsItIs) {
    const std::string src = encodePng(marked(39, 39));
    // The comparison is on the bytes, so the source must come back without being re-encoded.
    EXPECT_EQ(makeIcon39(src, "icon"), src);
}

TEST(Icon39, PalettePixelsBecomeOpaqueAndGreySixteenBitIsConverted) {
    spng_plte plte{};
    plte.n_entries = 2;
    plte.entries[0] = {10, 20, 30, 255};
    plte.entries[1] = {200, 150, 100, 255};
    spng_trns trns{};
    trns.n_type3_entries = 1;
    trns.type3_alpha[0] = 0; // entry 0 transparent in the source
    // At bit depth 8 there is one index per byte. Each row of 34 is even in length, so every row
    // starts with index 0.
    std::vector<uint8_t> rows(34 * 39);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<uint8_t>(i % 2);
    // The header fields are width, height, bit depth, colour type, compression, filter and
    // interlace.
    const std::string palette = encodeRaw({34, 39, 8, SPNG_COLOR_TYPE_INDEXED, 0, 0, 0}, rows, &plte, &trns);
    const RgbaImage p = decoded(makeIcon39(palette, "icon"));
    // Index 0 is marked transparent by tRNS, yet it is expected to come out fully opaque. The
    // column shifts by 2 for centring.
    expectPixel(p, 2, 0, 10, 20, 30, 255);
    expectPixel(p, 3, 0, 200, 150, 100, 255);
    expectPixel(p, 0, 0, 0, 0, 0, 0);

    // 16-bit grey with equal high and low bytes, so the byte order does not matter.
    std::vector<uint8_t> grey(30 * 39 * 2, 0x80);
    const std::string g = encodeRaw({30, 39, 16, SPNG_COLOR_TYPE_GRAYSCALE, 0, 0, 0}, grey);
    const RgbaImage gi = decoded(makeIcon39(g, "icon"));
    // 30 columns leave 9 to fill, 4 of them on the left, so x=4 is the first source pixel and x=3
    // is padding. Each 0x8080 sample becomes 0x80 in every channel, with alpha 255.
    expectPixel(gi, 4, 5, 0x80, 0x80, 0x80, 255);
    expectPixel(gi, 3, 5, 0, 0, 0, 0);
}

TEST(Icon39, UndecodableIconNamesItsSource) {
    try {
        makeIcon39("not a png", "icon of category 'Cafés'");
        // This line is reached only if makeIcon39 did not throw.
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Cafés"), std::string::npos) << e.what();
    }
}
