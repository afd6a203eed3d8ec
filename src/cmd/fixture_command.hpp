#pragma once
// The fixture command: what importing a QLC+ fixture definition would patch.
#include <string>

namespace vedad {

// Prints, for each mode of the .qxf file at path, the fixture the import would patch at
// address 1 as one JSON line on standard output, and why for each mode it cannot import on
// standard error. 0 when the file was read; 1, with the fault on standard error, when not.
int runFixture(const std::string& path);

}  // namespace vedad
