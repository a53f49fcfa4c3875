// Folder listings with FindFirstFileExW (basic information, large fetch): names, the hidden
// attribute, sizes and write times in one pass; the folder's volume serial number as the device
// id.
// Reparse points (links, junctions) are marked as links and described by what they point to.
#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

// FILETIME counts 100 ns steps from 1601-01-01.
int64_t unixSeconds(FILETIME ft) {
  // The two halves are joined in 64 bits before dividing, so the high half is not lost; the
  // division drops fractions of a second.
  uint64_t t = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // 11,644,473,600 is the number of seconds from 1601 to 1970: t = 116,444,736,000,000,000 divides
  // to exactly that and gives 0. Earlier times come out negative.
  return int64_t(t / 10'000'000) - 11'644'473'600LL;
}

// The volume serial number of the folder or file itself, through its own handle: this works on
// every drive type (GetVolumeInformationW fails, and says so on standard error, where a drive
// gives no label or serial, as Wine's Z: does). 0 when it cannot be read.
uint64_t volumeSerial(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  bool good = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return good ? info.dwVolumeSerialNumber : 0;
}

// Follows a reparse point: the target's attributes, size and time (into a DirEntry or a
// DirListing::Entry).
template <class E>
bool followed(const std::wstring& path, E& e) {
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool good = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!good) return false;
  e.metaOk = true;
  e.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kDir : EntryKind::kFile;
  e.size = e.kind == EntryKind::kDir
               ? 0
               : int64_t((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  e.modTime = unixSeconds(info.ftLastWriteTime);
  e.device = info.dwVolumeSerialNumber;
  return true;
}

// Lists `dir` into `out` (names converted straight into its one text, then sorted); answers
// 0 or the error that stopped the listing.
DWORD readFolder(const std::string& dir, DirListing& out) {
  out.clear();
  std::wstring base = widen(dir);
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW((base + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  const uint64_t device = volumeSerial(base);
  do {
    const wchar_t* n = fd.cFileName;
    if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
    DirListing::Entry e;
    int wlen = int(wcslen(n));
    e.nameOff = uint32_t(out.names.size());
    out.names.resize(out.names.size() + size_t(wlen) * 3);  // UTF-8 takes at most 3 per unit
    int len = WideCharToMultiByte(CP_UTF8, 0, n, wlen, out.names.data() + e.nameOff, wlen * 3,
                                  nullptr, nullptr);
    out.names.resize(e.nameOff + size_t(len > 0 ? len : 0));
    e.nameLen = uint32_t(out.names.size() - e.nameOff);
    e.hidden = (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      e.isLink = true;
      if (!followed(base + n, e))
        e.kind =
            (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kDir : EntryKind::kOther;
    } else {
      e.metaOk = true;
      e.kind =
          (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kDir : EntryKind::kFile;
      e.size = e.kind == EntryKind::kDir
                   ? 0
                   : int64_t((uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
      e.modTime = unixSeconds(fd.ftLastWriteTime);
      e.device = device;
    }
    out.entries.push_back(e);
  } while (FindNextFileW(h, &fd));
  DWORD err = GetLastError();
  FindClose(h);
  if (err != ERROR_NO_MORE_FILES) return err;
  std::sort(out.entries.begin(), out.entries.end(),
            [&](const DirListing::Entry& a, const DirListing::Entry& b) {
              return out.name(a) < out.name(b);
            });
  return 0;
}

class Win32DirReader final : public DirReader {
 public:
  Result<std::vector<DirEntry>> list(const std::string& dir) override {
    DirListing l;
    DWORD err = readFolder(dir, l);
    if (err) return fail(win32Error(dir, err));
    return l.toEntries();
  }

  // Clears the partial listing that readFolder can leave behind, so a false comes with an empty
  // out.
  bool listInto(const std::string& dir, DirListing& out) override {
    if (readFolder(dir, out) == 0) return true;
    out.clear();
    return false;
  }

  PathStat stat(const std::string& path) override {
    PathStat r;
    std::wstring w = widen(path);
    DWORD attrs = GetFileAttributesW(w.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      DWORD e = GetLastError();
      r.status = (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME)
                     ? StatStatus::kNotFound
                     : StatStatus::kFailed;
      return r;
    }
    r.info.hidden = (attrs & FILE_ATTRIBUTE_HIDDEN) != 0;
    r.info.isLink = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!followed(w, r.info)) return r;  // kFailed
    r.status = StatStatus::kOk;
    return r;
  }
};

}  // namespace

std::shared_ptr<DirReader> makeWin32DirReader() { return std::make_shared<Win32DirReader>(); }

}  // namespace tulvo::os
