// The master files: the package is the authority, so the central table is replaced by
// the package table, or refreshed from it and then cut back to the package's keys.
#include <span>

#include "db/sql.hpp"
#include "process_in/merges.hpp"

namespace polling::process_in {
namespace {

using app::RunLabel;
using db::BatchMode;

// The keys of the mirror pass by table (upper case); every other table uses M_Code.
struct MirrorKey {
  const char* table;
  const char* keys;
};
constexpr MirrorKey kMirrorKeys[] = {
    {"MAS_MONEYNOTE", "M_Desc"},
    {"MAS_WORKSTATION", "M_Store;M_Code"},
    {"MAS_MEASUREMENT_LINK", "M_Code;M_QtyCode"},
};

std::vector<std::string> mirrorKeys(const std::string& table) {
  const std::string name = settings::upper(table);
  for (const MirrorKey& k : kMirrorKeys)
    if (name == k.table) return fieldList(k.keys);
  return {"M_Code"};
}

// A table replaced with its description suffix; nullptr is the job's own table.
struct ReplacedTable {
  const char* table;
  const char* descSuffix;
};
constexpr ReplacedTable kUserTables[] = {
    {nullptr, ""}, {"Mas_User_Link", " (User Link)"}, {"Mas_User_PriceLevel", " (User Price Level)"}};
constexpr ReplacedTable kSpSchemaTables[] = {
    {"Mas_Sp_Schema", " (Sp Schema)"}, {"Mas_Sp_Schema_Link", " (Sp Schema Link)"}};

void begin(MergeJob& m, Db db) {
  m.show(RunLabel::lblCategory, packageLabel(db));
  m.showTable(m.job().table, m.job().desc);
  m.repaint();
}

// Replace whole: the central table ends as the package table has it; an empty package
// table leaves it as it is.
void replaceWhole(MergeJob& m, Db db, const std::string& table, const std::string& desc) {
  m.showTable(table, desc);
  m.repaint();
  if (m.packageHasRows(db, table)) {
    m.show(RunLabel::lblStatus, kDeleting);
    m.centralSql(db, "Delete From " + table);
  }
  m.show(RunLabel::lblStatus, kAppending);
  m.copy(db, table, BatchMode::Append);
}

// Append-or-update, then the mirror pass on the table's keys. An exact copy empties the
// central table first instead (when the package table has rows) and needs no mirror.
void appendUpdateMirror(MergeJob& m, Db db, const std::string& table, bool exactCopy) {
  m.show(RunLabel::lblFiles, table);
  const bool rows = m.packageHasRows(db, table);
  if (exactCopy && rows) {
    m.show(RunLabel::lblStatus, kDeleting);
    m.centralSql(db, "Delete From " + table);
  }
  m.show(RunLabel::lblStatus, kAppendingUpdating);
  m.copy(db, table, BatchMode::AppendUpdate);
  m.show(RunLabel::lblStatus, kVerifyDeleting);
  m.repaint();
  if (rows && !exactCopy) m.mirror(db, table, mirrorKeys(table));
}

// Each table replaced whole and logged "[Process In] " + description + "   (Done)".
void replaceLogged(MergeJob& m, std::span<const ReplacedTable> tables) {
  for (const ReplacedTable& t : tables) {
    replaceWhole(m, Db::App, t.table ? t.table : m.job().table, m.job().desc + t.descSuffix);
    m.logDesc(logs::kStep, "[Process In] ", "Done");
  }
}

void mergeSpSchema(MergeJob& m) {
  m.show(RunLabel::lblCategory, packageLabel(Db::App));
  replaceLogged(m, kSpSchemaTables);
}

}  // namespace

void mergeSys1(MergeJob& m) {
  begin(m, Db::Sys);
  appendUpdateMirror(m, Db::Sys, m.job().table, settings::upper(m.job().table) == "MAS_USERGROUPACCESS");
  m.done();
}

void mergeSys4(MergeJob& m) {
  begin(m, Db::Sys);
  replaceWhole(m, Db::Sys, m.job().table, m.job().desc);
  m.done();
}

void mergeApp1(MergeJob& m) {
  begin(m, Db::App);
  appendUpdateMirror(m, Db::App, m.job().table, false);
  m.done();
}

void mergeApp2(MergeJob& m) {
  begin(m, Db::App);
  appendUpdateMirror(m, Db::App, m.job().table, false);
  appendUpdateMirror(m, Db::App, "MAS_Measurement_Link", false);
  m.done();
}

void mergeApp4(MergeJob& m) {
  begin(m, Db::App);
  replaceWhole(m, Db::App, m.job().table, m.job().desc);
  m.done();
}

void mergeApp5(MergeJob& m) {
  begin(m, Db::App);
  replaceLogged(m, kUserTables);
  mergeSpSchema(m);
}

void mergeAppCs(MergeJob& m) {
  const std::string& table = m.job().table;
  begin(m, Db::App);
  if (m.modeAll()) {
    m.show(RunLabel::lblStatus, kDeleting);
    m.centralSql(Db::App, "Delete From " + table);
  }
  m.show(RunLabel::lblStatus, kAppendingUpdating);
  m.copy(Db::App, table, BatchMode::AppendUpdate);
  if (m.modeAll() && m.context().deleteMarked) m.deleteMarked(Db::App, table, "M_Code");
  m.done();
}

}  // namespace polling::process_in
