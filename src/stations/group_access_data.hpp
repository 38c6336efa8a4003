#pragma once
// The menu data module: the suite's menu and user tables, which must exist for the
// program to start, and the check query of the default-store check.
#include "db/attachment.hpp"
#include "db/table.hpp"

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

}  // namespace polling::stations
