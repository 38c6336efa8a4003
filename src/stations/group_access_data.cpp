/*
 * Builds the menu data module: three attachments by alias, the user-group access table and a
 * three-level file-type tree. The first level is filtered to M_CODE 'FM', the second hangs under
 * it and the third under the second. The constructor also opens three user queries once, so a
 * missing table throws before the program goes on. checkDefaultStore asks the system attachment
 * whether a store code exists.
 */
#include "stations/group_access_data.hpp"

#include "db/aliases.hpp"
#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "platform/prompter.hpp"
#include "stations/station_data.hpp"

namespace polling::stations {
namespace {

db::Attachment connectAlias(const char* alias) {
  return db::Attachment::open(db::resolveAlias(alias), kDizera);
}

// The suite's user queries, opened once so that a missing table stops the start.
void openQuery(db::Attachment& db, const std::string& sql) {
  // Nothing is fetched and nothing is committed explicitly. The statement and transaction end when
  // the function returns, so only whether open() throws matters.
  db::Transaction tra(db);
  db::Statement stmt(tra, sql);
  stmt.open();
}

}  // namespace

GroupAccessData::GroupAccessData()
    : dbMainMenu(connectAlias(db::kAliasSys)),
      dbMainMenuApp(connectAlias(db::kAliasApp)),
      dbMainMenuHis(connectAlias(db::kAliasHis)),
      userGroupAccessTable(dbMainMenu, "MAS_USERGROUPACCESS"),
      fileType1Table(dbMainMenu, "MAS_FILETYPE1"),
      fileType2Table(dbMainMenu, "MAS_FILETYPE2"),
      fileType3Table(dbMainMenu, "MAS_FILETYPE3") {
  // The filter, master links and orders are all set before any table opens.
  fileType1Table.setFilter("M_CODE='FM'");
  fileType1Table.setOrder({"M_SEQ"});
  fileType2Table.setMaster(fileType1Table, {{"M_TYPE1", "M_TYPE1"}});
  fileType2Table.setOrder({"M_TYPE1", "M_SEQ"});
  fileType3Table.setMaster(fileType2Table, {{"M_TYPE2", "M_TYPE2"}});
  fileType3Table.setOrder({"M_TYPE2", "M_SEQ"});
  userGroupAccessTable.open();
  fileType1Table.open();
  fileType2Table.open();
  fileType3Table.open();
  openQuery(dbMainMenuApp, "Select *\nFrom\nMas_User");
  openQuery(dbMainMenuApp, "Select *\nFrom\nMas_User_Link");
  openQuery(dbMainMenu, "Select * \nFrom\nMas_UserGroup\nOrder By\nM_Code");
}

std::string checkDefaultStoreSql(const std::string& code) {
  // db::quote turns the code into a literal rather than raw SQL text.
  return "Select M_Code From Mas_Store\r\nWhere M_Code = " + db::quote(code);
}

bool checkDefaultStore(GroupAccessData& menu, app::Prompter& prompter, const std::string& code) {
  bool found = false;
  {
    db::Transaction tra(menu.dbMainMenu);
    db::Statement qryCheck(tra, checkDefaultStoreSql(code));
    db::Cursor c = qryCheck.open();
    // One fetched row is enough, so duplicate store rows do not change the result.
    found = c.fetch();
  }
  if (!found) prompter.error("Default Store Code Not Found !\nPlease define the default store code.");
  return found;
}

}  // namespace polling::stations
