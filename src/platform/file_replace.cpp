#include "platform/file_replace.hpp"

#include <stdexcept>
#include <system_error>

namespace polling {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const fs::path& source, const fs::path& target, const std::error_code& ec) {
  throw std::runtime_error(std::string(what) + " " + source.string() + " to " + target.string() + ": " + ec.message());
}

}  // namespace

void replaceFile(const fs::path& source, const fs::path& target) {
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".part");
  std::error_code ec;
  fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    fail("Cannot copy", source, target, ec);
  }
}

void moveFile(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::rename(source, target, ec);
  if (ec == std::errc::cross_device_link) {
    replaceFile(source, target);
    fs::remove(source, ec);
  }
  if (ec) fail("Cannot move", source, target, ec);
}

void linkOrCopyFile(const fs::path& source, const fs::path& target) {
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".link");
  std::error_code ec;
  fs::remove(temp, ec);
  fs::create_hard_link(source, temp, ec);
  if (ec) return replaceFile(source, target);
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    fail("Cannot link", source, target, ec);
  }
}

}  // namespace polling
