#include "stations/package_intake.hpp"

#include <vector>

#include "db/sql.hpp"
#include "db/statement.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"

namespace polling::stations {
namespace {

const std::string kUnitPrefix = "Zorvan POS Polling package ";
constexpr size_t kStock = 2;

// The limbo states of RDB$TRANSACTIONS: 1 in limbo, 2 committed, 3 rolled back.
struct Unfinished {
  long long id;
  std::string sha256;
};

// The description is read as octets: read as text, the engine would format it.
std::vector<Unfinished> unfinishedUnits(db::Attachment& central) {
  db::Transaction tra(central);
  db::Statement stmt(tra,
                     "SELECT RDB$TRANSACTION_ID, CAST(RDB$TRANSACTION_DESCRIPTION AS VARCHAR(200) CHARACTER SET "
                     "OCTETS) FROM RDB$TRANSACTIONS WHERE RDB$TRANSACTION_STATE = 1");
  db::Cursor c = stmt.open();
  std::vector<Unfinished> units;
  while (c.fetch()) {
    const std::string description = c.value(1).value_or("");
    if (description.starts_with(kUnitPrefix))
      units.push_back({std::stoll(c.value(0).value_or("0")), description.substr(kUnitPrefix.size())});
  }
  return units;
}

}  // namespace

void ensureIntakeTable(db::Attachment& stock) {
  {
    db::Transaction tra(stock);
    const bool exists =
        tra.scalar("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'POL_PACKAGE_IN'").has_value();
    tra.commit();
    if (exists) return;
  }
  stock.executeImmediate(
      "CREATE TABLE POL_PACKAGE_IN ("
      "P_SHA256 CHAR(64) NOT NULL, P_STORE CHAR(4) NOT NULL, P_PACKAGE VARCHAR(80) NOT NULL, "
      "P_FILE_DATE DATE, P_PACKAGE_ID VARCHAR(32), P_TAKEN_IN TIMESTAMP NOT NULL, "
      "CONSTRAINT PK_POL_PACKAGE_IN PRIMARY KEY (P_SHA256))");
}

bool takenIn(db::Attachment& stock, const std::string& sha256) {
  db::Transaction tra = db::Transaction::readOnly(stock);
  const bool found = tra.scalar("SELECT 1 FROM POL_PACKAGE_IN WHERE P_SHA256 = ?", {sha256}).has_value();
  tra.commit();
  return found;
}

void recordIntake(db::Transaction& stock, const ReceivedPackage& p) {
  stock.execute(
      "INSERT INTO POL_PACKAGE_IN (P_SHA256, P_STORE, P_PACKAGE, P_FILE_DATE, P_PACKAGE_ID, P_TAKEN_IN) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {p.sha256, p.station, p.name, packageDate(localMidnight(p.fileDate)),
       p.packageId.empty() ? std::nullopt : db::Value(p.packageId), dbTimestamp(clock().now())});
}

std::string unitDescription(const std::string& sha256) { return kUnitPrefix + sha256; }

void resolveUnfinishedIntakes(const std::array<db::Attachment*, 4>& central) {
  db::Attachment& stock = *central[kStock];
  // The stock database first: its own unfinished unit was never decided, and its
  // records must be readable before the others are decided by them.
  for (const Unfinished& unit : unfinishedUnits(stock)) db::Transaction::reconnect(stock, unit.id).rollback();
  for (size_t i = 0; i < central.size(); ++i) {
    if (i == kStock) continue;
    for (const Unfinished& unit : unfinishedUnits(*central[i])) {
      db::Transaction pending = db::Transaction::reconnect(*central[i], unit.id);
      if (takenIn(stock, unit.sha256))
        pending.commit();
      else
        pending.rollback();
    }
  }
}

}  // namespace polling::stations
