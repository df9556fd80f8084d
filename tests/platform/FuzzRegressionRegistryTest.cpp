// Every text that ever broke the REGEDIT4 files of the posix registry, and
// the registry fuzzer's seeds, run through the properties that it checks.
#include <gtest/gtest.h>

#include "FuzzInputs.h"
#include "RegistryProperties.h"

namespace {

class RegistryInput : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(RegistryInput, KeepsEveryProperty) {
    std::string broken;
    for (const std::string& failure : CheckRegistryProperties(ContentOf(GetParam())))
        broken += failure + "\n";
    EXPECT_EQ(broken, "");
}

INSTANTIATE_TEST_SUITE_P(Fuzzed, RegistryInput, testing::ValuesIn(FuzzInputsOf("registry")), FuzzInputName);

} // namespace
