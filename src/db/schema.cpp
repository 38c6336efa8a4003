/*
 * Picks the compiled-in script for a database kind, and runs a script's statements one by one in a
 * single transaction that is committed only after all succeed.
 */
#include "db/schema.hpp"

#include "db/attachment.hpp"
#include "db/error.hpp"
#include "db/sql.hpp"
#include "db/transaction.hpp"

namespace polling::db {

const char* schemaScript(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::System: return kSchema_sys;
    case DatabaseKind::Application: return kSchema_app;
    case DatabaseKind::Stock: return kSchema_stk;
    case DatabaseKind::History: return kSchema_his;
  }
  throw DbError("Unknown database kind");
}

void executeScript(Attachment& db, const std::string& script) {
  Transaction tra(db);
  for (const std::string& statement : splitScript(script)) {
    try {
      tra.execute(statement);
    } catch (const DbError& e) {
      // The failing statement's text is added to the server's message; commit is never reached, so
      // nothing of the script is committed.
      throw DbError(std::string(e.what()) + "\nin statement:" + statement);
    }
  }
  tra.commit();
}

}  // namespace polling::db
