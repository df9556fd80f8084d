// The input bytes as the text of a posix registry file: parsed, written and
// parsed again.
#include <cstdint>
#include <string>

#include "Findings.h"
#include "RegistryProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StopOnBrokenProperties("registry", CheckRegistryProperties(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
