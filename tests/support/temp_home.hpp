#pragma once
// A fresh HOME (and XDG config and data folders inside it) per test, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tulvo::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& home() const { return home_; }
  /// $HOME/tulvo, created.
  std::filesystem::path dataDir() const;

 private:
  std::filesystem::path home_;
  std::string oldHome_, oldXdg_, oldXdgData_;
  bool hadHome_ = false, hadXdg_ = false, hadXdgData_ = false;
};

/// Fixture giving each test its own HOME.
class TempHomeTest : public ::testing::Test {
 protected:
  TempHome tempHome;
};

}  // namespace tulvo::test
