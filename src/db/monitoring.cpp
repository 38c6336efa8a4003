#include "db/monitoring.hpp"

#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "platform/text.hpp"

namespace polling::db {

std::string TransactionOwner::describe() const {
  const size_t slash = process.find_last_of("/\\");
  std::string text = process.empty() ? "a program" : process.substr(slash == std::string::npos ? 0 : slash + 1);
  text += " (process " + std::to_string(pid) + ", user " + user;
  if (!address.empty()) text += ", from " + address;
  return text + ")";
}

std::optional<TransactionOwner> transactionOwner(Attachment& db, long long id) {
  // A snapshot of the monitoring tables is taken at their first read in a transaction:
  // a transaction of its own sees the owner as it is now.
  Transaction tra = Transaction::readOnly(db);
  Statement query(tra,
                  "SELECT a.MON$REMOTE_PROCESS, a.MON$USER, a.MON$REMOTE_ADDRESS, a.MON$REMOTE_PID "
                  "FROM MON$TRANSACTIONS t JOIN MON$ATTACHMENTS a ON a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
                  "WHERE t.MON$TRANSACTION_ID = ?");
  Cursor row = query.open({std::to_string(id)});
  if (!row.fetch()) return std::nullopt;
  const auto text = [&](unsigned i) { return trim(row.value(i).value_or("")); };
  // A client may report no process number.
  return TransactionOwner{text(0), text(1), text(2), parseInteger(text(3)).value_or(0)};
}

}  // namespace polling::db
