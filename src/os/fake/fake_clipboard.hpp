#pragma once
// An in-memory clipboard: tests play "another program copies" and inspect what the program wrote.
#include <map>
#include <mutex>
#include <optional>

#include "os/clipboard.hpp"

namespace tulvo::os::fake {

class FakeClipboard final : public Clipboard {
 public:
  struct Contents {
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> files;
    std::map<ClipFormat, std::string>
        images;  // Png, Dib, DibV5; Bitmap with any bytes marks CF_BITMAP
  };

  uint64_t sequence() override;
  bool available(ClipFormat f) override;
  Result<std::string> readText() override;
  Result<std::vector<std::string>> readFiles() override;
  Result<std::string> readImageData(ClipFormat f) override;
  Status writeText(const std::string& text) override;
  Status writeFiles(const std::vector<std::string>& paths) override;
  Status writePng(const std::string& png) override;

  /// Another program replaces the content (the sequence moves on).
  void copy(Contents c);
  void copyText(std::string text);
  void copyFiles(std::vector<std::string> paths);
  void copyImage(ClipFormat f, std::string bytes);
  /// Another program adds a format to the current content (the sequence moves on).
  void addImage(ClipFormat f, std::string bytes);

  Contents contents() const;
  /// Number of writes the program made through this clipboard.
  int writes() const;
  /// While set, every read and write fails as if another program held the clipboard open.
  void setBusy(bool busy);

 private:
  Status openCheck() const;
  mutable std::mutex mu_;
  Contents c_;
  uint64_t seq_ = 1;
  int writes_ = 0;
  bool busy_ = false;
};

}  // namespace tulvo::os::fake
