#include "cli/CliContext.h"

namespace ardelon::cli {

void addPoiCommands(CLI::App& /*app*/, CliContext& /*ctx*/) {}

} // namespace ardelon::cli
