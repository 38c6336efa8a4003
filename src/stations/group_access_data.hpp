#pragma once
// The menu data module: the suite's menu and user tables, which must exist for the
// program to start, and the check query of the default-store check.
#include "db/attachment.hpp"
#include "db/table.hpp"

namespace polling::stations {

class TdmMMGroupAccess {
 public:
  TdmMMGroupAccess();
  TdmMMGroupAccess(const TdmMMGroupAccess&) = delete;
  TdmMMGroupAccess& operator=(const TdmMMGroupAccess&) = delete;

  db::Attachment dbMainMenu;     // ZoMainMenuDB
  db::Attachment dbMainMenuApp;  // ZoMainMenuDBApp
  db::Attachment dbMainMenuHis;  // ZoMainMenuDBHis

  db::Table tblUserGroupAccess;
  db::Table tblFileType1;
  db::Table tblFileType2;
  db::Table tblFileType3;
};

}  // namespace polling::stations
