// PNG icons come from folders the user picks and from the image blobs of .db3 files of
// any origin. Decoding, the header-only size read and every picture derived from an icon
// must fail with an Error or succeed with a consistent picture, never crash or run away.
#include "FuzzCheck.h"
#include "common/Error.h"
#include "db3/PngImage.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace ardelon;

namespace {

void checkImage(const RgbaImage& image) {
    check(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    int width = 0, height = 0;
    bool sized = false;
    try {
        pngSize(bytes, "fuzz.png", width, height);
        sized = true;
    } catch (const Error&) {
    }
    DecodedPng png;
    try {
        png = decodePng(bytes, "fuzz.png");
    } catch (const Error&) {
        return 0;
    }
    // A picture that decodes has a header that reads, with the same size.
    check(sized && width == png.image.width && height == png.image.height);
    check(width > 0 && height > 0 && width <= 8192 && height <= 8192);
    checkImage(png.image);
    const RgbaImage thumb = iconThumbnail(png);
    check(thumb.width == kThumbnailWidth && thumb.height == kThumbnailHeight);
    checkImage(thumb);
    // Keep the slow paths for pictures an icon can be; size checks above cover the rest.
    if (static_cast<long long>(width) * height <= 256 * 256) {
        const RgbaImage flat = flattenAlpha(png.image, png.background);
        checkImage(flat);
        for (std::size_t i = 3; i < flat.pixels.size(); i += 4)
            check(flat.pixels[i] == 255);
        // The thumbnail and picture read from bytes match the decoded path.
        check(iconThumbnail(bytes, "fuzz.png").pixels == thumb.pixels);
        check(flattenedPicture(bytes, "fuzz.png").pixels.size() == flat.pixels.size());
    }
    return 0;
}
