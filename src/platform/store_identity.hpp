#pragma once
// The store identity of the installation: section STORE of Register.ini in the program
// directory, read once at start and never written by this program.
#include <string>

namespace polling::app {

// The kind of installation: main store, remote store, or a main store working as an
// information centre.
enum class StoreRole { Main, Remote, InfoCenter };

struct StoreIdentity {
  std::string mainStore;           // MAIN_STORE as stored: "Y" main store, "N" remote store
  bool informationCenter = false;  // INFORMATION_CENTER: any non-zero number
  std::string stockPost;           // STOCK_POST: "Y" a remote store that posts stock
  std::string defaultStore;        // DEFAULT_STORE: the own store code

  // MAIN_STORE exactly "Y": the test of every rule but the station-count rules.
  bool isMainStore() const { return mainStore == "Y"; }
  bool isStockPost() const { return stockPost == "Y"; }
  // A main store marked as an information centre; otherwise main or remote by isMainStore().
  StoreRole installation() const;
  // The station-count rules compare upper-cased: a remote store limited to one station
  // (MAIN_STORE and STOCK_POST "N"), or to two (MAIN_STORE "N", STOCK_POST "Y"); 0 for
  // no limit.
  int maximumStations() const;
};

// Reads the four keys (MAIN_STORE, INFORMATION_CENTER, STOCK_POST, DEFAULT_STORE); a
// missing file or key reads as empty text and false. Throws std::runtime_error when the
// file exists but cannot be read.
StoreIdentity readStoreIdentity(const std::string& programDir);

// The role text of the main window's status bar.
std::string roleStatusText(const StoreIdentity& identity);

}  // namespace polling::app
