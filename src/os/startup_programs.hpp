#pragma once
// Programs that start with the user's session.
//
// Threads: any thread; every listing reads the entries again.
//
// Absent: without this capability the startup tools answer "startup tools unavailable".
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct StartupProgram {
  enum Kind { kEntry, kFolderFile };
  Kind kind =
      kEntry;   // a registered entry (Run value, XDG autostart entry) or a file in the folder
  std::string id;       // what toggle() takes: the value name or the entry's file name
  std::string name;     // shown name
  std::string command;  // the command line it runs
  std::string path;     // full path of a folder file
  bool enabled = true;
};

class StartupPrograms {
 public:
  virtual ~StartupPrograms() = default;
  /// Registered entries first, then the startup folder's files; an unreadable source adds nothing.
  virtual std::vector<StartupProgram> list() = 0;
  /// Switches an entry off when it is on and on when it is off.
  virtual Status toggle(const std::string& id) = 0;
};

}  // namespace tulvo::os
