#pragma once
// One running instance per machine. The running instance also owns a small control channel so
// a second start can ask it to do something (toggle the window) before exiting.
//
// Threads: acquire() and send() are made once at start-up on the main thread; serve() runs
// onMessage on the lock's own thread, so the handler must hand work to the right thread itself.
// Absent: when the lock cannot be created at all, acquire() answers an error and the program
// ends with "Failed to create mutex".
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace tulvo::os {

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  /// Starts serving control messages (one line of text each) on a background thread.
  virtual void serve(std::function<void(const std::string&)> onMessage) = 0;
};

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  /// Takes the machine-wide lock named `name`. Answers the held lock, nullptr when another
  /// instance holds it, or an error when the lock cannot be created at all.
  virtual Result<std::unique_ptr<InstanceLock>> acquire(const std::string& name) = 0;
  /// Sends one control message to the instance holding `name`.
  virtual Status send(const std::string& name, const std::string& message) = 0;
};

}  // namespace tulvo::os
