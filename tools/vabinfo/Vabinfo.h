// vabinfo: looks into an album file and checks it, without ever changing it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Exit statuses.
constexpr int ExitSound = 0;
// An album that --check finds damage in, or whose parts the store cannot read.
constexpr int ExitDamaged = 1;
// A file that is not an album or cannot be read at all, or a wrong command line.
constexpr int ExitUnusable = 2;

// Runs one command line (without the program's name); returns the exit status.
int RunVabinfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
