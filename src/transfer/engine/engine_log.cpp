/*
 * Appends one timestamped line per call to the engine's log, opening and closing the file each
 * time.
 */
#include "engine_log.hpp"

#include <ctime>
#include <fstream>

namespace ftpe {

bool EngineLog::line(const std::string& store, const std::string& text) const {
  // A disabled log counts as success.
  if (!enabled_) return true;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S", &local);
  std::ofstream out(file_, std::ios::binary | std::ios::app);
  out << stamp << " [" << store << "] " << text << "\r\n";
  out.close();
  // fail() reports a failure of the open, the write or the close.
  return !out.fail();
}

}  // namespace ftpe
