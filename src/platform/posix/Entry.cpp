/*
 * Records the arguments before AlbufixMain starts, so that GetCommandLineA can return them.
 */
#include "../Entry.h"
#include "CommandLine.h"

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    return AlbufixMain();
}
