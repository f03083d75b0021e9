/*
 * Makes the package's 39-pixel icon from PNG bytes. A source exactly 39 wide passes through, and
 * makeIcon39 then returns the input bytes untouched. Any other width is copied by place39, shifted
 * sideways, onto a transparent 39 x 39 picture.
 */
#include "mibexport/Icon39.h"

namespace ardelon {

namespace {

RgbaImage place39(const RgbaImage& src) {
    RgbaImage out;
    out.width = kIcon39;
    out.height = kIcon39;
    out.pixels.assign(static_cast<size_t>(kIcon39) * kIcon39 * 4, 0); // black, fully transparent
    // Truncated toward zero: a 34-pixel icon moves 2 to the right, a 45-pixel one 3 to the left.
    const int h = (kIcon39 - src.width) / 2;
    // Rows past the source's height stay transparent and source rows past 39 are dropped, which
    // gives the top alignment.
    for (int y = 0; y < kIcon39 && y < src.height; ++y) {
        for (int x = 0; x < kIcon39; ++x) {
            // Columns outside the shifted span h..width+h-1 stay transparent; for a 45-wide source
            // h is -3, so source columns 3 to 41 land in 0 to 38.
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
    RgbaImage src = decodePngWithoutTransparency(pngBytes, sourceName);
    return src.width == kIcon39 ? src : place39(src);
}

std::string makeIcon39(std::string_view pngBytes, const std::string& sourceName) {
    RgbaImage src = decodePngWithoutTransparency(pngBytes, sourceName);
    if (src.width == kIcon39)
        return std::string(pngBytes);
    return encodePng(place39(src));
}

} // namespace ardelon
