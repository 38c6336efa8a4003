#include "stations/package_intake.hpp"

#include <vector>

#include "db/sql.hpp"
#include "db/statement.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "platform/text.hpp"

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

// The record's tables, columns and indexes, each made when it is not there yet: a central
// database of an earlier version receives what it lacks.
struct IntakeObject {
  const char* table;   // RDB$RELATIONS name (with `column`: the column's table), or null for an index
  const char* column;  // RDB$RELATION_FIELDS name, or null
  const char* index;   // RDB$INDICES name, or null
  const char* ddl;
};
constexpr IntakeObject kIntakeObjects[] = {
    {"POL_PACKAGE_IN", nullptr, nullptr,
     "CREATE TABLE POL_PACKAGE_IN ("
     "P_SHA256 CHAR(64) NOT NULL, P_STORE CHAR(4) NOT NULL, P_PACKAGE VARCHAR(80) NOT NULL, "
     "P_FILE_DATE DATE, P_PACKAGE_ID VARCHAR(32), P_TAKEN_IN TIMESTAMP NOT NULL, "
     "CONSTRAINT PK_POL_PACKAGE_IN PRIMARY KEY (P_SHA256))"},
    // "Y": signed with the key recorded for the station; "N": taken in without (unsigned,
    // or a key not recorded); NULL: taken in before signatures were checked.
    {"POL_PACKAGE_IN", "P_SIGNED", nullptr, "ALTER TABLE POL_PACKAGE_IN ADD P_SIGNED CHAR(1)"},
    {nullptr, nullptr, "IX_POL_PACKAGE_IN_ID", "CREATE INDEX IX_POL_PACKAGE_IN_ID ON POL_PACKAGE_IN (P_STORE, P_PACKAGE_ID)"},
    {"POL_PACKAGE_IN_PART", nullptr, nullptr,
     "CREATE TABLE POL_PACKAGE_IN_PART ("
     "P_STORE CHAR(4) NOT NULL, P_PART_SHA256 CHAR(64) NOT NULL, P_SHA256 CHAR(64) NOT NULL)"},
    {nullptr, nullptr, "IX_POL_PACKAGE_IN_PART", "CREATE INDEX IX_POL_PACKAGE_IN_PART ON POL_PACKAGE_IN_PART (P_STORE, P_PART_SHA256)"},
    {nullptr, nullptr, "IX_POL_PACKAGE_IN_TAKEN", "CREATE INDEX IX_POL_PACKAGE_IN_TAKEN ON POL_PACKAGE_IN (P_STORE, P_TAKEN_IN)"},
    // The health record of each station's last package taken in: its program version,
    // its clock and free space, its last runs with the packages of this store.
    {"POL_STATION_HEALTH", nullptr, nullptr,
     "CREATE TABLE POL_STATION_HEALTH ("
     "P_STORE CHAR(4) NOT NULL, P_VERSION VARCHAR(40), P_CLOCK TIMESTAMP, P_CLOCK_OFFSET INTEGER, "
     "P_FREE_BYTES BIGINT, P_OUT_AT TIMESTAMP, P_OUT_OUTCOME VARCHAR(250), P_IN_AT TIMESTAMP, "
     "P_IN_OUTCOME VARCHAR(250), P_TRANSFER_AT TIMESTAMP, P_TRANSFER_OUTCOME VARCHAR(250), "
     "P_RECEIVED TIMESTAMP NOT NULL, CONSTRAINT PK_POL_STATION_HEALTH PRIMARY KEY (P_STORE))"},
    // The packages of this store that each station says it has taken in.
    {"POL_PACKAGE_ACK", nullptr, nullptr,
     "CREATE TABLE POL_PACKAGE_ACK ("
     "P_STORE CHAR(4) NOT NULL, P_PACKAGE_ID VARCHAR(32) NOT NULL, P_PACKAGE VARCHAR(80), "
     "P_ACKED TIMESTAMP NOT NULL, P_RECEIVED TIMESTAMP NOT NULL, "
     "CONSTRAINT PK_POL_PACKAGE_ACK PRIMARY KEY (P_STORE, P_PACKAGE_ID))"},
    // The packages of this store that each station says it has rejected, and why.
    {"POL_STATION_REJECT", nullptr, nullptr,
     "CREATE TABLE POL_STATION_REJECT ("
     "P_STORE CHAR(4) NOT NULL, P_PACKAGE VARCHAR(80) NOT NULL, P_REJECTED TIMESTAMP NOT NULL, "
     "P_REASON VARCHAR(250), P_RECEIVED TIMESTAMP NOT NULL, "
     "CONSTRAINT PK_POL_STATION_REJECT PRIMARY KEY (P_STORE, P_PACKAGE, P_REJECTED))"},
};

bool objectExists(db::Attachment& stock, const IntakeObject& object) {
  db::Transaction tra(stock);
  const bool exists =
      object.index    ? tra.scalar("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?", {object.index}).has_value()
      : object.column ? tra.scalar("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?",
                                   {object.table, object.column})
                            .has_value()
                      : tra.scalar("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", {object.table}).has_value();
  tra.commit();
  return exists;
}

}  // namespace

void ensureIntakeTable(db::Attachment& stock) {
  for (const IntakeObject& object : kIntakeObjects)
    if (!objectExists(stock, object)) stock.executeImmediate(object.ddl);
}

bool takenIn(db::Attachment& stock, const std::string& sha256) {
  db::Transaction tra = db::Transaction::readOnly(stock);
  const bool found = tra.scalar("SELECT 1 FROM POL_PACKAGE_IN WHERE P_SHA256 = ?", {sha256}).has_value();
  tra.commit();
  return found;
}

bool packageIdTakenIn(db::Attachment& stock, const std::string& station, const std::string& packageId) {
  db::Transaction tra(stock);
  const bool found =
      tra.scalar("SELECT 1 FROM POL_PACKAGE_IN WHERE P_STORE = ? AND P_PACKAGE_ID = ?", {station, packageId}).has_value();
  tra.commit();
  return found;
}

size_t partsTakenIn(db::Attachment& stock, const std::string& station, const std::vector<std::string>& partDigests) {
  db::Transaction tra(stock);
  size_t found = 0;
  for (const std::string& digest : partDigests)
    if (tra.scalar("SELECT FIRST 1 1 FROM POL_PACKAGE_IN_PART WHERE P_STORE = ? AND P_PART_SHA256 = ?", {station, digest})
            .has_value())
      ++found;
  tra.commit();
  return found;
}

int unsignedTakeIns(db::Attachment& stock, const std::string& station) {
  db::Transaction tra = db::Transaction::readOnly(stock);
  const db::Value count =
      tra.scalar("SELECT COUNT(*) FROM POL_PACKAGE_IN WHERE P_STORE = ? AND P_SIGNED = 'N'", {station});
  tra.commit();
  return std::stoi(count.value_or("0"));
}

std::vector<TakenInPackage> packagesTakenInSince(db::Attachment& stock, std::chrono::year_month_day from) {
  db::Transaction tra = db::Transaction::readOnly(stock);
  std::vector<TakenInPackage> found;
  {
    db::Statement stmt(tra, "SELECT P_STORE, P_PACKAGE, P_FILE_DATE FROM POL_PACKAGE_IN WHERE P_FILE_DATE >= ?");
    db::Cursor c = stmt.open({packageDate(localMidnight(from))});
    while (c.fetch())
      if (const auto day = parseDbTimestamp(c.value(2).value_or("")))
        found.push_back({trim(c.value(0).value_or("")), c.value(1).value_or(""), localDay(*day)});
  }
  tra.commit();
  return found;
}

void recordIntake(db::Transaction& stock, const ReceivedPackage& p) {
  stock.execute(
      "INSERT INTO POL_PACKAGE_IN (P_SHA256, P_STORE, P_PACKAGE, P_FILE_DATE, P_PACKAGE_ID, P_TAKEN_IN, P_SIGNED) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      {p.sha256, p.station, p.name, packageDate(localMidnight(p.fileDate)),
       p.packageId.empty() ? std::nullopt : db::Value(p.packageId), dbTimestamp(clock().now()),
       p.signatureVerified ? "Y" : "N"});
  for (const std::string& digest : p.partDigests)
    stock.execute("INSERT INTO POL_PACKAGE_IN_PART (P_STORE, P_PART_SHA256, P_SHA256) VALUES (?, ?, ?)",
                  {p.station, digest, p.sha256});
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
