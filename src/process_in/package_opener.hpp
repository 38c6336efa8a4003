#pragma once
// Opens package databases on a thread of its own while the run works on the stock
// database, which holds the job rows and is never opened here: a sales package's history
// database unpacks and attaches while the job rows are read and the stock tables merge.
// What went wrong opening a database is kept for that database and thrown only when the
// merge asks for it, so that a package fails as it would were each database opened when
// first read; the error of a database that no merge asks for is dropped.
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "package/package_format.hpp"

namespace polling::process_in {

class PackageOpener {
 public:
  // `open` is called on the thread, once for each database requested. It must touch
  // nothing that the run uses meanwhile but the database it opens.
  explicit PackageOpener(std::function<void(package::Db)> open);
  PackageOpener(const PackageOpener&) = delete;
  PackageOpener& operator=(const PackageOpener&) = delete;
  // Waits for the database being opened; those still queued are not opened (destructors
  // never throw).
  ~PackageOpener();

  // Queues `databases` in their order, each unless requested before, ahead of those
  // queued before; with `only`, takes back those queued before that are none of them.
  void request(const std::vector<package::Db>& databases, bool only = false);
  // Returns at once when `db` is not requested; otherwise waits until it is opened or
  // has failed, and throws, once, what opening it threw.
  void waitFor(package::Db db);

 private:
  enum class State { None, Queued, Opening, Done };
  void work();

  std::function<void(package::Db)> open_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<package::Db> queue_;
  std::array<State, 4> state_{};
  std::array<std::exception_ptr, 4> errors_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace polling::process_in
