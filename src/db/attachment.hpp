#pragma once
// A connection to one Firebird database. Owns the attachment handle; detaches on
// destruction (errors there are dropped, since destructors never throw).
#include <string>

#include "db/handles.hpp"

namespace polling::db {

struct Credentials {
  std::string user;
  std::string password;
};

class Attachment {
 public:
  // Attaches to an existing database. `connection` is a file path (embedded engine) or a
  // Firebird connection string such as "host:/path". Throws DbError.
  static Attachment open(const std::string& connection, const Credentials& who);
  // Creates a new, empty database (dialect 3, character set NONE). Throws DbError.
  static Attachment create(const std::string& connection, const Credentials& who);

  Attachment() = default;
  bool connected() const { return handle_ != nullptr; }
  const std::string& connection() const { return connection_; }
  // Detaches now; throws DbError when Firebird refuses (for example open transactions).
  void close();

  // Executes one statement outside any caller transaction, committing it.
  void executeImmediate(const std::string& sql);

  Firebird::IAttachment* handle() const { return handle_.get(); }

  // True when the database writes each page a commit changed to the disk before the
  // commit returns (Firebird's forced writes).
  bool forcedWrites();
  // Switches forced writes on in the database `connection`, through an attachment of its
  // own. Only the database's owner or an administrator may; others get DbError.
  static void switchOnForcedWrites(const std::string& connection, const Credentials& who);

 private:
  Attachment(Firebird::IAttachment* handle, std::string connection)
      : handle_(handle), connection_(std::move(connection)) {}
  fb::AttachmentPtr handle_;
  std::string connection_;
};

}  // namespace polling::db
