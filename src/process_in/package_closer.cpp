#include "process_in/package_closer.hpp"

#include <utility>

#include "process_in/package_reader.hpp"

namespace polling::process_in {

PackageCloser::~PackageCloser() {
  if (worker_.joinable()) worker_.join();
}

void PackageCloser::close(std::array<db::Attachment, 4> connections, package::PackageStation station) {
  wait();
  worker_ = std::thread([this, connections = std::move(connections), station = std::move(station)]() mutable {
    try {
      // A package database the engine will not close cleanly is dropped: the merge
      // is committed, and the folder is emptied all the same.
      for (db::Attachment& connection : connections) connection = db::Attachment();
      clearWorkingFolders(station);
    } catch (...) {
      error_ = std::current_exception();
    }
  });
}

void PackageCloser::wait() {
  if (worker_.joinable()) worker_.join();
  if (std::exception_ptr error = std::exchange(error_, nullptr)) std::rethrow_exception(error);
}

}  // namespace polling::process_in
