#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ardelon {

// A picture as plain 8-bit RGBA rows, top to bottom: what the core hands to a GUI
// (QImage::Format_RGBA8888 wraps it without conversion) and to the PNG encoder.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes

    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A decoded PNG with the colour the file names as its background (bKGD), if any.
struct DecodedPng {
    RgbaImage image;
    bool hasBackground = false;
    uint8_t background[3] = {0, 0, 0};
};

// Decodes PNG bytes into 8-bit RGBA (palette, grey and 16-bit sources are converted,
// tRNS applied). Throws Error naming `sourceName` when the bytes are no readable PNG.
// Pictures larger than 8192 x 8192 are refused: icons are tiny, and a hostile header
// must not make us allocate gigabytes.
DecodedPng decodePng(std::string_view bytes, const std::string& sourceName);

// The same without the transparency chunk: a palette pixel takes its entry's colour and
// stays opaque; an alpha channel is kept. Throws like decodePng.
RgbaImage decodePngWithoutTransparency(std::string_view bytes, const std::string& sourceName);

// Reads only the header: width and height. Throws like decodePng.
void pngSize(std::string_view bytes, const std::string& sourceName, int& width, int& height);

// Encodes RGBA as a PNG (colour type 6, 8 bits).
std::string encodePng(const RgbaImage& image);

// Blends every pixel onto `background` by its alpha; the result is opaque.
RgbaImage flattenAlpha(const RgbaImage& image, const uint8_t background[3]);

// Area-averaging (box filter) resample to any size; each target pixel is the weighted
// mean of the source area it covers.
RgbaImage boxResample(const RgbaImage& image, int width, int height);

// The small tree picture of an icon: decode, flatten onto the file's background colour
// (black when it names none), box-filter to 20 x 23, then make pure black transparent,
// the way an image list with black as its transparent colour shows it.
RgbaImage iconThumbnail(std::string_view pngBytes, const std::string& sourceName);
// The same from a picture already decoded.
RgbaImage iconThumbnail(const DecodedPng& png);

// A full-size picture with its transparency removed (the category page shows it so).
RgbaImage flattenedPicture(std::string_view pngBytes, const std::string& sourceName);

inline constexpr int kThumbnailWidth = 20;
inline constexpr int kThumbnailHeight = 23;

} // namespace ardelon
