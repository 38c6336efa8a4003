#include "process_in/merges.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "stations/catalogue.hpp"
#include "stations/preference_file.hpp"

namespace polling::process_in {
namespace {

using app::RunLabel;

// Where a routine works: the master files only at a master-receiving store, the
// transactions only at a transaction-receiving store, the journals everywhere.
enum class WorksAt { MasterReceiving, TransactionReceiving, Everywhere };

constexpr long long kAnyNumber = -1;

struct Merge {
  const char* type;    // P_TYPE, compared exactly
  long long fileNo;    // P_FILENO, or kAnyNumber
  const char* table;   // P_TABLE in upper case, or nullptr for any
  void (*routine)(MergeJob&);
  WorksAt where;
  Db reads;            // the package database it reads besides the stock database; Stk: none
  bool fileName = false;  // P_TABLE names a file, not a table
};

const Merge kMerges[] = {
    {"SYS", 1, "MAS_STORE", mergeSys4, WorksAt::MasterReceiving, Db::Sys},
    {"SYS", 1, nullptr, mergeSys1, WorksAt::MasterReceiving, Db::Sys},
    {"APP", 1, "MAS_COLORSIZE", mergeApp4, WorksAt::MasterReceiving, Db::App},
    {"APP", 1, "MAS_USER", mergeApp5, WorksAt::MasterReceiving, Db::App},
    {"APP", 1, nullptr, mergeApp1, WorksAt::MasterReceiving, Db::App},
    {"APP", 2, nullptr, mergeApp2, WorksAt::MasterReceiving, Db::App},
    {"APP", 3, "MAS_STOCK", mergeApp3, WorksAt::MasterReceiving, Db::App},
    {"APP", 3, "MAS_PROMOTION", mergeApp3P, WorksAt::MasterReceiving, Db::App},
    {"APP", 3, nullptr, mergeAppCs, WorksAt::MasterReceiving, Db::App},
    {"STP", kAnyNumber, nullptr, mergeStp, WorksAt::MasterReceiving, Db::Stk, true},
    {"STK", 11, nullptr, mergeStk11, WorksAt::Everywhere, Db::Stk},
    {"STK", 12, nullptr, mergeStk12, WorksAt::MasterReceiving, Db::Stk},
    {"STK", 13, nullptr, mergeStk13, WorksAt::MasterReceiving, Db::Stk},
    {"STK", 14, nullptr, mergeStk14, WorksAt::MasterReceiving, Db::Stk},
    {"POS", 21, nullptr, mergePos21, WorksAt::TransactionReceiving, Db::His},
    {"HIS", 31, nullptr, mergeHis31, WorksAt::TransactionReceiving, Db::His},
    {"CUS", 41, nullptr, mergeCus41, WorksAt::TransactionReceiving, Db::Stk},
};

const Merge* findMerge(const JobRow& job) {
  const std::string table = settings::upper(job.table);
  for (const Merge& m : kMerges) {
    if (job.type != m.type) continue;
    if (m.fileNo != kAnyNumber && job.fileNo != m.fileNo) continue;
    if (m.table && table != m.table) continue;
    return &m;
  }
  return nullptr;
}

// A table name goes into the merges' SQL text as it stands: only a plain name is taken.
bool plainName(const std::string& name) {
  return !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
         std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$'; });
}

bool worksHere(WorksAt where, const MergeContext& context) {
  switch (where) {
    case WorksAt::MasterReceiving: return context.masterReceiving;
    case WorksAt::TransactionReceiving: return context.transactionReceiving;
    case WorksAt::Everywhere: return true;
  }
  return false;
}

}  // namespace

void mergeStp(MergeJob& m) {
  const JobRow& job = m.job();
  m.show(RunLabel::lblCategory, "Preferences");
  m.showTable(job.table, job.desc);
  m.repaint();
  // A package names a file of the program directory: any other name than a preference
  // file's (the store identity, the database aliases, the FTP engine) is refused.
  const stations::CatalogueEntry* file = stations::preferenceFile(job.table);
  if (!file) {
    logs::writeStationLog(logs::kStep, m.context().station, "Not a preference file: " + job.table + "   (Error)");
    return;
  }
  // A file the package does not carry leaves the program directory's file as it is.
  const std::string source = m.context().processDir + file->table;
  if (std::filesystem::is_regular_file(source)) m.installFile(source, file->table);
  m.done();
}

bool mergeJobRow(MergeJob& job) {
  const Merge* merge = findMerge(job.job());
  if (!merge || !worksHere(merge->where, job.context())) return false;
  if (!merge->fileName && !plainName(job.job().table)) throw db::DbError("Table unknown\n" + job.job().table);
  merge->routine(job);
  return true;
}

std::vector<Db> otherPackageDatabasesRead(const std::vector<JobRow>& jobs, const MergeContext& context) {
  std::vector<Db> databases;
  for (const JobRow& job : jobs) {
    const Merge* merge = findMerge(job);
    if (!merge || !worksHere(merge->where, context) || merge->reads == Db::Stk) continue;
    if (std::find(databases.begin(), databases.end(), merge->reads) == databases.end())
      databases.push_back(merge->reads);
  }
  return databases;
}

}  // namespace polling::process_in
