#pragma once
// The database aliases ZorvSys, ZorvApp, ZorvStk and ZorvHis. Database.ini in the
// program directory maps each, in section ALIASES, to a Firebird connection string; an
// alias it does not name is the embedded file <program dir>/DB/<alias>.gdb.
#include <string>

namespace polling::db {

inline constexpr const char* kAliasSys = "ZorvSys";
inline constexpr const char* kAliasApp = "ZorvApp";
inline constexpr const char* kAliasStk = "ZorvStk";
inline constexpr const char* kAliasHis = "ZorvHis";

std::string resolveAlias(const std::string& alias);

// True when `connection` names a database of a Firebird server: "host:/path",
// "host/port:/path", "inet://host/path" and the like. An absolute path, or one without a
// "host:" part, is a local file opened by the embedded engine.
bool isServerConnection(const std::string& connection);

}  // namespace polling::db
