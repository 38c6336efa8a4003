#pragma once
// The record of the packages taken in, and the recovery of a take-in that a killed
// process left unfinished.
//
// A station's package is merged into the four central databases as one unit: one
// transaction per database for the whole package, ended by a two-phase commit. Every
// transaction is prepared first, with the unit's description (which names the package's
// digest); then the stock database's transaction commits, and with it the package's row
// in POL_PACKAGE_IN: from that moment the unit is decided, and the other three follow.
// A process killed in between leaves prepared transactions in limbo; the next run
// resolves them by that rule before it merges anything.
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "db/attachment.hpp"
#include "db/transaction.hpp"

namespace polling::stations {

// What identifies a package taken in.
struct ReceivedPackage {
  std::string station;  // P_STORE of the sending station
  std::string name;     // the combined archive's file name
  std::chrono::year_month_day fileDate;
  std::string sha256;     // of the combined archive, in hex
  std::string packageId;  // from its manifest; empty for a package without one
  std::vector<std::string> partDigests;  // SHA-256 of each part archive, in hex
  bool signatureVerified = false;        // signed with the key recorded for the station
};

// Creates POL_PACKAGE_IN (with P_SIGNED: "Y" signed with the station's recorded key, "N"
// not), POL_PACKAGE_IN_PART (the digests of the parts of each package taken in), and the
// record of what the stations report in their packages' health records
// (POL_STATION_HEALTH, POL_PACKAGE_ACK, POL_STATION_REJECT) in the central stock
// database where they, or a column, are not there yet.
// Throws DbError.
void ensureIntakeTable(db::Attachment& stock);
// True when a package with this digest has been taken in.
bool takenIn(db::Attachment& stock, const std::string& sha256);
// True when a package with this id has been taken in from `station`.
bool packageIdTakenIn(db::Attachment& stock, const std::string& station, const std::string& packageId);
// How many of `partDigests` (all different) were taken in with packages of `station`.
size_t partsTakenIn(db::Attachment& stock, const std::string& station, const std::vector<std::string>& partDigests);
// How many packages of `station` were taken in without a signature of its recorded key.
int unsignedTakeIns(db::Attachment& stock, const std::string& station);
// A package taken in, as the record keeps it.
struct TakenInPackage {
  std::string station;
  std::string name;
  std::chrono::year_month_day fileDate;
};
// The packages taken in whose file date is `from` or later, of every station.
std::vector<TakenInPackage> packagesTakenInSince(db::Attachment& stock, std::chrono::year_month_day from);
// Adds the package's rows, in the transaction of the unit that merges it.
void recordIntake(db::Transaction& stock, const ReceivedPackage& package);
// The description that the unit's transactions are prepared with.
std::string unitDescription(const std::string& sha256);

// Ends every take-in transaction left in limbo in the central databases (system,
// application, stock, history in this order): those of the stock database are rolled
// back (their unit was never decided), the others committed when their package is
// recorded and rolled back otherwise. Transactions in limbo that are not this program's
// are left alone. The engine keeps a row of every prepared transaction in
// RDB$TRANSACTIONS, marked committed or rolled back when it ends, and refuses to have
// them deleted: they stay, four small rows per package. Throws DbError.
void resolveUnfinishedIntakes(const std::array<db::Attachment*, 4>& central);

}  // namespace polling::stations
