#include "cli/CliContext.h"

namespace ardelon::cli {

void addDbCommands(CLI::App& /*app*/, CliContext& /*ctx*/) {}

} // namespace ardelon::cli
