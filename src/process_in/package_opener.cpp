/*
 * Runs the open callback for each requested package database on one worker thread, started by the
 * first request that leaves something queued. request rearranges a shared queue under the mutex.
 * work pops from that queue and records each database's state and exception. waitFor blocks on the
 * same condition variable until its database is None or Done. A database that reached Done is
 * never queued again, so each is opened at most once per opener.
 */
#include "process_in/package_opener.hpp"

#include <algorithm>
#include <utility>

namespace polling::process_in {

PackageOpener::PackageOpener(std::function<void(package::Db)> open) : open_(std::move(open)) {}

PackageOpener::~PackageOpener() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void PackageOpener::request(const std::vector<package::Db>& databases, bool only) {
  {
    std::lock_guard lock(mutex_);
    // Taking the old queue out lets the new list go first: with B queued, a request for A then B
    // gives A, B; the same request for A alone with only gives A and sets B back to None.
    std::deque<package::Db> before = std::exchange(queue_, {});
    for (const package::Db db : databases) {
      State& state = state_[static_cast<size_t>(db)];
      if (state == State::Opening || state == State::Done) continue;
      if (std::find(queue_.begin(), queue_.end(), db) != queue_.end()) continue;
      state = State::Queued;
      queue_.push_back(db);
    }
    for (const package::Db db : before) {
      if (std::find(queue_.begin(), queue_.end(), db) != queue_.end()) continue;
      if (only)
        state_[static_cast<size_t>(db)] = State::None;
      else
        queue_.push_back(db);
    }
    // With nothing queued there is no one to wake and no thread to start.
    if (queue_.empty()) return;
  }
  changed_.notify_all();
  if (worker_.joinable()) return;
  try {
    worker_ = std::thread([this] { work(); });
  } catch (...) {
    // Nothing would open what is queued: it is taken back.
    std::lock_guard lock(mutex_);
    for (const package::Db db : queue_) state_[static_cast<size_t>(db)] = State::None;
    queue_.clear();
    throw;
  }
}

void PackageOpener::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Stopping is checked before the queue, so databases still queued when the destructor runs are
    // never opened.
    if (stopping_) return;
    const package::Db db = queue_.front();
    queue_.pop_front();
    state_[static_cast<size_t>(db)] = State::Opening;
    // The lock is released while open_ runs, so request and waitFor are not held up by a slow
    // open.
    lock.unlock();
    std::exception_ptr error;
    try {
      open_(db);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    errors_[static_cast<size_t>(db)] = error;
    state_[static_cast<size_t>(db)] = State::Done;
    changed_.notify_all();
  }
}

void PackageOpener::waitFor(package::Db db) {
  const size_t i = static_cast<size_t>(db);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return state_[i] == State::None || state_[i] == State::Done; });
  // The exchange clears the stored error, so it is thrown once and a later wait on a Done database
  // returns quietly.
  if (std::exception_ptr error = std::exchange(errors_[i], nullptr)) std::rethrow_exception(error);
}

}  // namespace polling::process_in
