// The message boxes shown during a test, recorded in place of showing them.
#pragma once

#include <string>
#include <vector>

// The texts of the boxes shown since the last call, in order.
std::vector<std::string> TakeMessages();
