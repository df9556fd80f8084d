// A stand-in for the platform layer's OpenFile, linked by tests only: it
// opens files as fopen does, and refuses the opens that a test names.
#pragma once

#include <string>

// Every later open of the path in the mode fails, until RefuseNothing.
void RefuseOpening(const std::string& path, const std::string& mode);
void RefuseNothing();
