/*
 * Turns database aliases into connection strings, and tells a server's database apart from a local
 * file that the embedded engine opens.
 */
#include "db/aliases.hpp"

#include "platform/ini_file.hpp"
#include "platform/program_dir.hpp"

namespace polling::db {

std::string resolveAlias(const std::string& alias) {
  const std::string dir = programDir();
  const IniFile ini(dir + "/Database.ini", true);
  return ini.readString("ALIASES", alias, dir + "/DB/" + alias + ".gdb");
}

// For example, "srv:/data/x.gdb" is a server connection, while "/data/x.gdb" (leading slash) and
// "x.gdb" (no colon) are local files.
bool isServerConnection(const std::string& connection) {
  return !connection.starts_with('/') && connection.find(':') != std::string::npos;
}

}  // namespace polling::db
