// Package databases opened on a thread of their own: each error kept for its database and
// thrown once, when that database is asked for; nothing waited for that was not asked.
#include "process_in/package_opener.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace polling::process_in {
namespace {

using process_out::Db;
using namespace std::chrono_literals;

TEST(PackageOpenerTest, OpensEachDatabaseRequestedOnceAwayFromTheCaller) {
  std::vector<Db> opened;
  std::thread::id caller = std::this_thread::get_id(), opener;
  {
    PackageOpener open([&](Db db) {
      opened.push_back(db);
      opener = std::this_thread::get_id();
    });
    open.request(Db::His);
    open.request(Db::App);
    open.request(Db::His);
    open.waitFor(Db::His);
    open.wait();
    EXPECT_EQ(opened, (std::vector<Db>{Db::His, Db::App}));
  }
  EXPECT_NE(opener, caller);
}

TEST(PackageOpenerTest, AnErrorIsThrownOnceAndOnlyForItsDatabase) {
  PackageOpener open([](Db db) {
    if (db == Db::His) throw std::runtime_error("ZeroHis.gdb is no database");
  });
  open.request(Db::His);
  open.request(Db::App);
  open.wait();
  EXPECT_NO_THROW(open.waitFor(Db::App));
  EXPECT_NO_THROW(open.waitFor(Db::Sys));  // never requested
  try {
    open.waitFor(Db::His);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ZeroHis.gdb is no database");
  }
  EXPECT_NO_THROW(open.waitFor(Db::His));
}

// An opener left while a database is being opened (the merge failed meanwhile) waits for
// that one and opens none of those still queued.
TEST(PackageOpenerTest, ALeftOpenerFinishesTheDatabaseUnderWayAndOpensNoOther) {
  std::atomic<bool> started = false;
  std::vector<Db> opened;
  {
    PackageOpener open([&](Db db) {
      started = true;
      std::this_thread::sleep_for(100ms);
      opened.push_back(db);
    });
    open.request(Db::Sys);
    open.request(Db::App);
    while (!started) std::this_thread::yield();
  }
  EXPECT_EQ(opened, std::vector<Db>{Db::Sys});
}

}  // namespace
}  // namespace polling::process_in
