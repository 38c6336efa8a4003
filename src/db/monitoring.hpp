#pragma once
// What the database's monitoring tables tell of the other programs attached to it.
#include <optional>
#include <string>

#include "db/attachment.hpp"

namespace polling::db {

// The program that runs a transaction, as the database knows it.
struct TransactionOwner {
  std::string process;  // the client program's path, as it reported it
  std::string user;
  std::string address;  // the client's address, empty for a local (embedded) client
  long long pid = 0;

  // "ISQL (process 4711, user DIZERA, from 10.0.0.5)".
  std::string describe() const;
};

// The program running transaction `id` on `db`. None when the monitoring tables do not
// show it to this user (a user sees only the attachments of its own name unless it is
// an administrator) or when the transaction has ended. Throws DbError.
std::optional<TransactionOwner> transactionOwner(Attachment& db, long long id);

}  // namespace polling::db
