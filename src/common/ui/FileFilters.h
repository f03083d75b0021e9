#pragma once

#include <QString>

namespace ardelon {

// The file-type filters of the POI file pickers, in the file dialog's form (";;"
// between entries): every readable POI format together first, then one entry per
// format, then all files. A new format is added here and every picker offers it.
QString poiFileFilter();

} // namespace ardelon
