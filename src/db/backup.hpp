#pragma once
// Online backup of a database through Firebird's services interface, as `gbak -b -se`
// does: the service manager of the database's engine (the server a connection string
// names, or the embedded engine for a local file) reads the database inside one snapshot
// while other attachments go on working, and streams the backup to this process, which
// writes it to a local file. The result restores with `gbak -c`.
#include <cstdint>
#include <filesystem>
#include <string>

#include "db/attachment.hpp"

namespace polling::db {

// A connection string as the services interface needs it: the service manager to attach
// ("host:service_mgr", "inet://host/service_mgr", or "service_mgr" for the embedded
// engine) and the database as that engine names it.
struct ServiceTarget {
  std::string serviceManager;
  std::string database;
};
ServiceTarget serviceTarget(const std::string& connection);

// Writes the backup of `connection`, logged in as `who`, to `file`: first under a
// temporary name beside it, renamed when the service has ended, so that a file of that
// name is always a complete backup. Returns its size in bytes. Throws DbError with
// Firebird's message, std::runtime_error when the file cannot be written.
std::uintmax_t backupDatabase(const std::string& connection, const Credentials& who,
                              const std::filesystem::path& file);

}  // namespace polling::db
