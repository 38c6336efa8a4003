/*
 * Returns the text the build supplies as POLLING_VERSION.
 */
#include "platform/version.hpp"

namespace polling {

const char* programVersion() { return POLLING_VERSION; }

}  // namespace polling
