// Drives on Linux: the root and the mount points of local disks and network file systems.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace fs = std::filesystem;

namespace {

// /proc/mounts escapes blanks and backslashes as octal.
std::string unescapeMount(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Needs three digits after the backslash: "\040" becomes 0*64 + 4*8 + 0 = 32, a blank.
    // Anything else, a cut-off escape included, is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit((unsigned char)s[i + 1]) &&
        std::isdigit((unsigned char)s[i + 2]) && std::isdigit((unsigned char)s[i + 3])) {
      out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Matches the exact type name, so whatever is not in the list, such as tmpfs or overlay, is
// dropped by read().
bool isDiskOrNetwork(const std::string& type) {
  static const std::set<std::string> kTypes = {
      "ext2", "ext3", "ext4", "xfs", "btrfs", "zfs", "f2fs", "vfat", "exfat", "ntfs", "ntfs3",
      "fuseblk", "jfs", "reiserfs", "hfsplus", "apfs", "bcachefs", "nilfs2",
      // network file systems
      "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ceph", "glusterfs",
      "fuse.rclone", "davfs", "fuse.davfs2"};
  return kTypes.count(type) > 0;
}

bool underPseudo(const std::string& mp) {
  for (const char* p : {"/proc", "/sys", "/dev", "/run", "/snap", "/var/lib/snapd", "/boot/efi"}) {
    std::string pre = p;
    // The added slash keeps the match to whole path components: "/dev/shm" is under "/dev",
    // "/devices" is not.
    if (mp == pre || mp.rfind(pre + "/", 0) == 0) return true;
  }
  return false;
}

// device path -> label, from /dev/disk/by-label.
std::string labelOf(const std::string& device) {
  // The entries are links named after the label, so both sides are resolved before comparing.
  // Without the folder the loop has nothing to visit and the label is empty.
  std::error_code ec;
  fs::path dev = fs::weakly_canonical(device, ec);
  for (const auto& e : fs::directory_iterator("/dev/disk/by-label", ec)) {
    std::error_code ec2;
    if (fs::weakly_canonical(e.path(), ec2) == dev && !ec2) {
      std::string name = unescapeMount(e.path().filename().string());
      // udev escapes as \x20
      std::string out;
      // unescapeMount leaves these escapes alone, as 'x' is no digit. Here "\x20" is read as hex
      // 20 = 32, a blank.
      for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
          out += char(std::stoi(name.substr(i + 2, 2), nullptr, 16));
          i += 3;
        } else {
          out += name[i];
        }
      }
      return out;
    }
  }
  return {};
}

// True only for paths strictly below the folder: "/mnt/usb" is under "/mnt", while "/mnt" itself,
// "/mnt/" and "/mntx/a" are not.
bool under(const std::string& mp, const std::string& folder) {
  return mp.size() > folder.size() + 1 && mp.compare(0, folder.size() + 1, folder + "/") == 0;
}

std::string userName() {
  if (const char* u = std::getenv("USER"); u && *u) return u;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_name;
  return {};
}

class LinuxDrives final : public Drives {
 public:
  LinuxDrives(fs::path mounts, fs::path home, std::string user)
      : mounts_(std::move(mounts)), home_(std::move(home)), user_(std::move(user)) {}

  // Home comes first, then the volumes mounted under the user's media folders or /mnt; other
  // disks, the root among them, are left out. With no user name only /mnt is considered, since
  // "/media/" plus an empty name would match the wrong level.
  std::vector<Drive> indexRoots() override {
    std::vector<Drive> out;
    if (!home_.empty()) out.push_back({home_.string(), ""});
    for (auto& d : read(true)) {
      const bool userVolume = (!user_.empty() && (under(d.root, "/media/" + user_) ||
                                                  under(d.root, "/run/media/" + user_))) ||
                              under(d.root, "/mnt");
      if (userVolume && d.root != home_.string()) out.push_back(std::move(d));
    }
    return out;
  }

  std::vector<Drive> systemDrives() override { return read(false); }
  bool indexHiddenByDefault() override { return false; }
  std::string rowHome() override { return home_.string(); }

 private:
  // Returns "/" first and the other mount points sorted by path. `removable` lets through
  // /run/media, which underPseudo would otherwise reject along with the rest of /run.
  std::vector<Drive> read(bool removable) {
    std::vector<Drive> out;
    std::set<std::string> seen;
    std::ifstream in(mounts_);
    std::string line;
    bool haveRoot = false;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string dev, mp, type;
      if (!(ls >> dev >> mp >> type)) continue;
      mp = unescapeMount(mp);
      // The type is tested before the insert, so a skipped type doesn't claim its mount point: an
      // nfs line after an autofs line for the same path is still taken. Among accepted lines the
      // first one wins.
      if (!isDiskOrNetwork(type) || !seen.insert(mp).second) continue;
      // /run/media/<user> is where desktops mount removable volumes; the rest of /run is not.
      if (underPseudo(mp) && !(removable && under(mp, "/run/media"))) continue;
      // Network sources such as "host:/share" have no device node to look up, so they get an empty
      // label.
      Drive d{mp, dev.rfind("/dev/", 0) == 0 ? labelOf(dev) : std::string()};
      if (mp == "/") {
        haveRoot = true;
        out.insert(out.begin(), d);
      } else {
        out.push_back(d);
      }
    }
    // A root of an unlisted type, such as a container's overlay, or an unreadable mounts file
    // still yields a "/" entry. The sort below relies on it: begin() + 1 needs a non-empty list.
    if (!haveRoot) out.insert(out.begin(), Drive{"/", ""});
    std::sort(out.begin() + 1, out.end(),
              [](const Drive& a, const Drive& b) { return a.root < b.root; });
    return out;
  }

  fs::path mounts_, home_;
  std::string user_;
};

}  // namespace

std::shared_ptr<Drives> makeLinuxDrives(fs::path mountsFile, fs::path home, std::string user) {
  // Empty arguments are filled from the environment. If HOME is unset or empty too, home stays
  // empty and indexRoots leaves it out.
  if (home.empty()) {
    if (const char* h = std::getenv("HOME"); h && *h) home = h;
  }
  if (user.empty()) user = userName();
  return std::make_shared<LinuxDrives>(std::move(mountsFile), std::move(home), std::move(user));
}

}  // namespace tulvo::os
