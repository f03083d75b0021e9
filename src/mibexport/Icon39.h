#pragma once

#include "db3/PngImage.h"

#include <string>
#include <string_view>

namespace ardelon {

inline constexpr int kIcon39 = 39;

// The package's icon: a 39-pixel-wide PNG. A source that is 39 pixels wide is kept as it
// is; any other is centred (cut equally on both sides when wider) and top-aligned on a
// transparent 39 x 39 RGBA picture. Palette pixels become opaque (the palette's
// transparency is not carried over); grey and 16-bit sources are converted to 8-bit
// RGBA first. Throws Error naming `sourceName` when the bytes are no readable PNG.
std::string makeIcon39(std::string_view pngBytes, const std::string& sourceName);

// The picture makeIcon39 places, before it is encoded (for a 39-wide source: the
// source's pixels, with the same conversion).
RgbaImage icon39Pixels(std::string_view pngBytes, const std::string& sourceName);

} // namespace ardelon
