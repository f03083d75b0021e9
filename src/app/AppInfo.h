#pragma once

#include <string>

namespace ardelon {

// The program's version as built (the project version).
std::string programVersion();

// The main window's caption with the version put in after the letter v.
std::string mainWindowCaption(const std::string& version = programVersion());

// The notes of the Info dialog: the disclaimer, the supported units and the change log.
std::string infoNotes(const std::string& version = programVersion());

} // namespace ardelon
