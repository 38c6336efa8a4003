#pragma once
// The menu data module: the suite's menu and user tables, which must exist for the
// program to start, and the check query of the default-store check.
#include <string>

#include "db/attachment.hpp"
#include "db/table.hpp"

namespace polling::app {
class Prompter;
}

namespace polling::stations {

class GroupAccessData {
 public:
  GroupAccessData();
  GroupAccessData(const GroupAccessData&) = delete;
  GroupAccessData& operator=(const GroupAccessData&) = delete;

  db::Attachment dbMainMenu;     // ZoMainMenuDB
  db::Attachment dbMainMenuApp;  // ZoMainMenuDBApp
  db::Attachment dbMainMenuHis;  // ZoMainMenuDBHis

  db::Table userGroupAccessTable;
  db::Table fileType1Table;
  db::Table fileType2Table;
  db::Table fileType3Table;
};

// The check query's text: "Select M_Code From Mas_Store", CRLF, "Where M_Code = " and the
// code as a quoted literal.
std::string checkDefaultStoreSql(const std::string& code);
// True when the code is a MAS_STORE row's M_CODE (asked on the system database of the
// menu data module); otherwise shows "Default Store Code Not Found !" / "Please define
// the default store code." and returns false. Database errors travel on as DbError.
bool checkDefaultStore(GroupAccessData& menu, app::Prompter& prompter, const std::string& code);

}  // namespace polling::stations
