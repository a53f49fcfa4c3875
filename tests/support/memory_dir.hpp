#pragma once
// A fresh folder in memory (/dev/shm) where one exists, else under the system temp folder, removed
// afterwards. For tests that save thousands of times: a write there costs no disk sync.
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace tulvo::test {

class MemoryDir {
 public:
  MemoryDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path base = "/dev/shm";
    if (!fs::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
      base = fs::temp_directory_path();
    std::random_device rd;
    path_ = base / ("tulvo-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(path_, ec);
  }
  ~MemoryDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  MemoryDir(const MemoryDir&) = delete;
  MemoryDir& operator=(const MemoryDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tulvo::test
