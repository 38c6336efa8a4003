#include "stations/group_access_data.hpp"

#include "db/aliases.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "stations/station_data.hpp"

namespace polling::stations {
namespace {

db::Attachment connectAlias(const char* alias) {
  return db::Attachment::open(db::resolveAlias(alias), kDizera);
}

// The suite's user queries, opened once so that a missing table stops the start.
void openQuery(db::Attachment& db, const std::string& sql) {
  db::Transaction tra(db);
  db::Statement stmt(tra, sql);
  stmt.open();
}

}  // namespace

TdmMMGroupAccess::TdmMMGroupAccess()
    : dbMainMenu(connectAlias(db::kAliasSys)),
      dbMainMenuApp(connectAlias(db::kAliasApp)),
      dbMainMenuHis(connectAlias(db::kAliasHis)),
      tblUserGroupAccess(dbMainMenu, "MAS_USERGROUPACCESS"),
      tblFileType1(dbMainMenu, "MAS_FILETYPE1"),
      tblFileType2(dbMainMenu, "MAS_FILETYPE2"),
      tblFileType3(dbMainMenu, "MAS_FILETYPE3") {
  tblFileType1.setFilter("M_CODE='FM'");
  tblFileType1.setOrder({"M_SEQ"});
  tblFileType2.setMaster(tblFileType1, {{"M_TYPE1", "M_TYPE1"}});
  tblFileType2.setOrder({"M_TYPE1", "M_SEQ"});
  tblFileType3.setMaster(tblFileType2, {{"M_TYPE2", "M_TYPE2"}});
  tblFileType3.setOrder({"M_TYPE2", "M_SEQ"});
  tblUserGroupAccess.open();
  tblFileType1.open();
  tblFileType2.open();
  tblFileType3.open();
  openQuery(dbMainMenuApp, "Select *\nFrom\nMas_User");
  openQuery(dbMainMenuApp, "Select *\nFrom\nMas_User_Link");
  openQuery(dbMainMenu, "Select * \nFrom\nMas_UserGroup\nOrder By\nM_Code");
}

}  // namespace polling::stations
