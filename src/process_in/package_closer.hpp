#pragma once
// Closes the package databases of a merged package and empties its station's working
// folders on a thread of its own, while the run goes on with the next station: the
// engine takes tens of milliseconds to detach a database, and nothing of the run waits
// for it. The next station's package is unpacked into folders of its own.
// At most one package is being closed at a time. What went wrong while closing (a
// folder that cannot be emptied) is thrown by the next close() or wait().
#include <array>
#include <exception>
#include <thread>

#include "db/attachment.hpp"
#include "package/package_format.hpp"

namespace polling::process_in {

class PackageCloser {
 public:
  PackageCloser() = default;
  PackageCloser(const PackageCloser&) = delete;
  PackageCloser& operator=(const PackageCloser&) = delete;
  // Waits for the package being closed; its error is dropped (destructors never throw).
  ~PackageCloser();

  // Waits for the package being closed (throwing its error), then starts closing
  // `connections` and emptying the working folders of `station`.
  void close(std::array<db::Attachment, 4> connections, package::PackageStation station);
  // Waits for the package being closed; throws std::runtime_error (LocalFileError) when
  // its working folders could not be emptied.
  void wait();

 private:
  std::thread worker_;
  std::exception_ptr error_;
};

}  // namespace polling::process_in
