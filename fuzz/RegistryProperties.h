// What the REGEDIT4 text of the posix registry files keeps for any text,
// checked alike by the registry fuzzer and by the regression test of the suite.
#pragma once

#include <string>
#include <vector>

// Parses the text and, when it parses, writes the keys and parses what was
// written. Gives each property that did not hold, in words.
std::vector<std::string> CheckRegistryProperties(const std::string& text);
