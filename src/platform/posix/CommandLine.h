#pragma once

// Records the process's arguments as the command line that GetCommandLineA returns.
void SetCommandLine(int argc, char** argv);
