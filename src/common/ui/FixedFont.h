#pragma once

#include <QFont>

namespace ardelon {

// A font whose characters all have the same width, for memos that line up columns of tag
// lines and notes. The system's "fixed" font is not always one (fontconfig may offer a
// "Mono" family that Qt does not report as fixed-pitch), so known families are tried in
// turn and the first one the font system really answers as fixed-pitch wins.
QFont fixedPitchFont();
// The same search starting from `preferred` instead of the system's fixed font.
QFont fixedPitchFont(const QFont& preferred);

} // namespace ardelon
