// Package databases opened on a thread of their own: in the order asked for, each error
// kept for its database and thrown once when that database is asked for, nothing waited
// for that was not asked for.
#include "process_in/package_opener.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace polling::process_in {
namespace {

using package::Db;
using namespace std::chrono_literals;

// What an opener's thread opened, in order.
struct Opened {
  void add(Db db) {
    std::lock_guard lock(mutex);
    list.push_back(db);
  }
  std::vector<Db> get() {
    std::lock_guard lock(mutex);
    return list;
  }
  std::mutex mutex;
  std::vector<Db> list;
};

TEST(PackageOpenerTest, WaitForReturnsOnceItsDatabaseIsOpenedAwayFromTheCaller) {
  Opened opened;
  std::atomic<bool> hisOpen = false;
  std::thread::id opener;
  PackageOpener open([&](Db db) {
    std::this_thread::sleep_for(50ms);
    opener = std::this_thread::get_id();
    opened.add(db);
    if (db == Db::His) hisOpen = true;
  });
  open.request({Db::His});
  open.request({Db::His});
  open.waitFor(Db::His);
  EXPECT_TRUE(hisOpen);
  EXPECT_NE(opener, std::this_thread::get_id());
  EXPECT_EQ(opened.get(), std::vector<Db>{Db::His});
}

// The databases the package reads are opened in its order; one asked for before that it
// does not read is taken back, unless it is being opened already.
TEST(PackageOpenerTest, AskingForOnlySomeDatabasesTakesTheOthersBack) {
  Opened opened;
  std::atomic<bool> inSys = false, release = false;
  PackageOpener open([&](Db db) {
    if (db == Db::Sys) {
      inSys = true;
      while (!release) std::this_thread::yield();
    }
    opened.add(db);
  });
  open.request({Db::Sys, Db::His});
  while (!inSys) std::this_thread::yield();
  open.request({Db::App, Db::Sys}, true);
  release = true;
  open.waitFor(Db::App);
  open.waitFor(Db::Sys);
  open.waitFor(Db::His);  // taken back: returns at once
  EXPECT_EQ(opened.get(), (std::vector<Db>{Db::Sys, Db::App}));
}

TEST(PackageOpenerTest, AnErrorIsThrownOnceAndOnlyForItsDatabase) {
  PackageOpener open([](Db db) {
    if (db == Db::His) throw std::runtime_error("ZeroHis.gdb is no database");
  });
  open.request({Db::His, Db::App});
  EXPECT_NO_THROW(open.waitFor(Db::App));
  EXPECT_NO_THROW(open.waitFor(Db::Sys));  // never asked for
  try {
    open.waitFor(Db::His);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ZeroHis.gdb is no database");
  }
  EXPECT_NO_THROW(open.waitFor(Db::His));
}

// An opener left while a database is being opened (the merge failed meanwhile) returns
// once that one is opened, and nothing is opened after it returned.
TEST(PackageOpenerTest, ALeftOpenerWaitsForTheDatabaseUnderWay) {
  Opened opened;
  std::atomic<bool> started = false;
  {
    PackageOpener open([&](Db db) {
      started = true;
      std::this_thread::sleep_for(100ms);
      opened.add(db);
    });
    open.request({Db::Sys, Db::App, Db::His});
    while (!started) std::this_thread::yield();
  }
  const std::vector<Db> left = opened.get();
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(left.front(), Db::Sys);
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(opened.get(), left);
}

}  // namespace
}  // namespace polling::process_in
