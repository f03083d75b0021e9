#pragma once

#include "common/Translator.h"

#include <QString>

namespace ardelon {

// A user-interface text through the translation, as a QString. The English text is the
// catalogue key, exactly as the person sees it in English.
inline QString trq(const char* english) {
    return QString::fromStdString(tr(english));
}

} // namespace ardelon
