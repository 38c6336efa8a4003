#pragma once
// A tmpfs mounted over a folder for one test case and unmounted at its end: a real file
// system that runs full or is read-only. Mounting needs root; mounted() says whether it
// took, so that a test can skip with the reason.
#include <sys/mount.h>

#include <filesystem>

namespace polling::test {

class TmpfsMount {
 public:
  TmpfsMount(const std::filesystem::path& target, const char* options, unsigned long flags = 0) : target_(target) {
    std::filesystem::create_directories(target);
    mounted_ = ::mount("tmpfs", target.c_str(), "tmpfs", flags, options) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path target_;
  bool mounted_ = false;
};

}  // namespace polling::test
