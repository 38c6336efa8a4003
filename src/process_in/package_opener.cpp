#include "process_in/package_opener.hpp"

#include <algorithm>
#include <utility>

namespace polling::process_in {

PackageOpener::PackageOpener(std::function<void(process_out::Db)> open) : open_(std::move(open)) {}

PackageOpener::~PackageOpener() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void PackageOpener::request(process_out::Db db) {
  {
    std::lock_guard lock(mutex_);
    State& state = state_[static_cast<size_t>(db)];
    if (state != State::None) return;
    state = State::Queued;
    queue_.push_back(db);
  }
  changed_.notify_all();
  if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
}

void PackageOpener::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const process_out::Db db = queue_.front();
    queue_.pop_front();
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

void PackageOpener::waitFor(process_out::Db db) {
  const size_t i = static_cast<size_t>(db);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return state_[i] != State::Queued; });
  if (std::exception_ptr error = std::exchange(errors_[i], nullptr)) std::rethrow_exception(error);
}

void PackageOpener::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] {
    return std::none_of(state_.begin(), state_.end(), [](State s) { return s == State::Queued; });
  });
}

}  // namespace polling::process_in
