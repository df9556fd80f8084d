// vabinfo's entry: a console program on every system.
#include <iostream>

#include "DllSearch.h"
#include "Vabinfo.h"
#include "Vcl.h"

int main(int argc, char** argv) {
    LoadDllsFromSystemFolderOnly();
    // The caption of the store's messages on standard error.
    Application->Title = "vabinfo";
    const std::vector<std::string> args(argc > 0 ? argv + 1 : argv, argv + argc);
    return RunVabinfo(args, std::cout, std::cerr);
}
