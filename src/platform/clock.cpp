#include "platform/clock.hpp"

namespace polling {
namespace {

const SystemClock kSystemClock;
const Clock* gClock = &kSystemClock;

}  // namespace

const Clock& clock() { return *gClock; }
void setClock(const Clock* c) { gClock = c ? c : &kSystemClock; }

}  // namespace polling
