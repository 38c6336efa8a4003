#pragma once
// The program's version, as the build names it (the project's version).

namespace polling {

const char* programVersion();

}  // namespace polling
