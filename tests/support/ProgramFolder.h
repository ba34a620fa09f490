#pragma once
// The folder of the running test program, where its build puts the files a
// test reads (a bad input, the sample save), on every system.

#include <filesystem>

namespace velmoria::testing {

std::filesystem::path ThisProgramsFolder();

} // namespace velmoria::testing
