#pragma once

#include "db3/PngImage.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <vector>

namespace ardelon {

// The core's RGBA pictures as Qt images. The copy detaches from the core's buffer, so
// the picture outlives a reload of the icon list.
inline QImage toQImage(const RgbaImage& image) {
    if (image.empty() || image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4)
        return {};
    return QImage(image.pixels.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888)
        .copy();
}

inline QIcon toQIcon(const RgbaImage& image) {
    QImage img = toQImage(image);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

// ImageListDB3TV as icons, position for position.
inline std::vector<QIcon> toIcons(const std::vector<RgbaImage>& images) {
    std::vector<QIcon> out;
    out.reserve(images.size());
    for (const auto& img : images)
        out.push_back(toQIcon(img));
    return out;
}

} // namespace ardelon
