// The libnotify notifier against a private session bus with a recording notification server.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "os/linux/linux_os.hpp"

namespace fs = std::filesystem;

namespace tulvo::os {
namespace {

// Sets (or, with nullptr, removes) an environment variable for one scope and puts back what the
// caller's environment had, so a test does not depend on the session it was started from.
class ScopedEnv {
 public:
  // The old value is copied before the change, since setenv can invalidate the pointer getenv
  // returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Not copied, so the name must outlive this object; the tests pass string literals.
  const char* name_;
  // Empty means the variable was not set before, which differs from being set to an empty text.
  std::optional<std::string> old_;
};

// GDBus checks incoming calls against this description, so its argument types must agree with the
// formats used in onCall.
const char* kIntrospection = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
</interface></node>)";

struct Received {
  std::string app, summary, body;
};

// A dbus-daemon of its own plus an org.freedesktop.Notifications server on a thread.
class NotificationServer {
 public:
  // Writes the config, starts the daemon, reads its address from a pipe, then starts the server
  // thread and waits for it. If a step fails the address stays or becomes empty, which is how a
  // caller learns of it.
  explicit NotificationServer(bool bodyMarkup) : bodyMarkup_(bodyMarkup) {
    int fds[2];
    std::string config = "--config-file=" + writeConfig();
    if (pipe(fds) != 0) return;
    daemon_ = fork();
    if (daemon_ == 0) {
      close(fds[0]);
      // The child inherits the pipe's write end, and the daemon is told its number so that it
      // prints the address there.
      std::string printTo = "--print-address=" + std::to_string(fds[1]);
      execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", printTo.c_str(),
             (char*)nullptr);
      // Reached only if exec failed; _exit ends the child without running the test program's exit
      // handlers.
      _exit(127);
    }
    // The parent must drop its own write end, or the read below would never see end of file when
    // the child dies early.
    close(fds[1]);
    char buf[512];
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) return;
    address_.assign(buf, size_t(n));
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { run(ready); });
    // Waiting here means that the object is registered and the name request answered before a test
    // uses the address.
    if (!started.get()) address_.clear();
  }
  ~NotificationServer() {
    if (loop_) {
      // The quit is run by the server's own context. Called directly, it could come before
      // g_main_loop_run and be lost.
      g_main_context_invoke(
          ctx_,
          [](gpointer l) {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
          },
          loop_);
    }
    // Joined before the daemon is stopped, so the thread gives up its connection while the bus is
    // still there.
    if (thread_.joinable()) thread_.join();
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      // Collects the child so that no zombie process remains.
      waitpid(daemon_, nullptr, 0);
    }
    std::error_code ec;
    // Must build the same name as writeConfig; the error code form keeps a missing file from
    // throwing in a destructor.
    fs::remove(
        fs::temp_directory_path() / ("tulvo-notify-bus-" + std::to_string(getpid()) + ".conf"), ec);
  }
  // A session bus with no service folders: nothing of the machine's (a real notification
  // daemon, say) can be started on it in place of this server.
  static std::string writeConfig() {
    std::string path =
        (fs::temp_directory_path() / ("tulvo-notify-bus-" + std::to_string(getpid()) + ".conf"))
            .string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // daemon is forked to read it.
    std::ofstream(path)
        << "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
           "<policy context='default'><allow send_destination='*' eavesdrop='true'/>"
           "<allow eavesdrop='true'/><allow own='*'/></policy></busconfig>\n";
    return path;
  }
  const std::string& address() const { return address_; }
  void setBodyMarkup(bool on) { bodyMarkup_ = on; }
  // Returns a copy made under the lock, as the server thread may add entries meanwhile.
  std::vector<Received> received() {
    std::lock_guard lk(mu_);
    return received_;
  }

 private:
  void run(std::promise<bool>& ready) {
    ctx_ = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread default at registration, so
    // this must come first or onCall would not run in this loop.
    g_main_context_push_thread_default(ctx_);
    GError* err = nullptr;
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    GDBusNodeInfo* node = conn ? g_dbus_node_info_new_for_xml(kIntrospection, &err) : nullptr;
    static const GDBusInterfaceVTable vtable = {&NotificationServer::onCall, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a client that sees the name finds
    // something to call. The this pointer comes back as self in onCall.
    bool ok = node && g_dbus_connection_register_object(conn, "/org/freedesktop/Notifications",
                                                        node->interfaces[0], &vtable, this, nullptr,
                                                        &err) > 0;
    if (ok) {
      GVariant* r = g_dbus_connection_call_sync(
          conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
      ok = r != nullptr;
      if (r) g_variant_unref(r);
    }
    if (err) g_error_free(err);
    // Set before ready is signalled, so the destructor on the other thread sees the loop whenever
    // setup succeeded.
    if (ok) loop_ = g_main_loop_new(ctx_, FALSE);
    ready.set_value(ok);
    if (ok) g_main_loop_run(loop_);
    if (loop_) g_main_loop_unref(loop_);
    if (node) g_dbus_node_info_unref(node);
    if (conn) g_object_unref(conn);
    g_main_context_pop_thread_default(ctx_);
    g_main_context_unref(ctx_);
  }

  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* params, GDBusMethodInvocation* inv,
                     gpointer self) {
    auto* s = static_cast<NotificationServer*>(self);
    std::string m = method;
    if (m == "Notify") {
      const gchar *app, *icon, *summary, *body;
      guint32 replaces;
      // The &s strings point into params and are not copied; the actions, hints and time-out are
      // skipped with null pointers.
      g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                    nullptr, nullptr, nullptr);
      {
        std::lock_guard lk(s->mu_);
        // Stored before the reply goes out, so a caller that waits for the reply finds its message
        // in received().
        s->received_.push_back({app, summary, body});
      }
      g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", 1u));
    } else if (m == "GetCapabilities") {
      // The second capability follows the flag at the time of the call, so a test can change it on
      // a running server.
      const gchar* caps[] = {"body", s->bodyMarkup_ ? "body-markup" : "actions", nullptr};
      g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
    } else if (m == "GetServerInformation") {
      g_dbus_method_invocation_return_value(inv,
                                            g_variant_new("(ssss)", "fake", "tulvo", "1", "1.2"));
    } else {
      // CloseNotification has no output arguments, so an empty reply completes it.
      g_dbus_method_invocation_return_value(inv, nullptr);
    }
  }

  // Atomic because the test thread writes it while the server thread reads it.
  std::atomic<bool> bodyMarkup_;
  pid_t daemon_ = -1;
  std::string address_;
  std::thread thread_;
  GMainContext* ctx_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mu_;
  std::vector<Received> received_;
};

TEST(LinuxNotifier, TextReachesTheServerAsPlainText) {
  NotificationServer server(/*bodyMarkup=*/true);
  ASSERT_FALSE(server.address().empty()) << "dbus-daemon did not start";
  // Declared after the server, so the old bus address is put back before the private bus goes
  // away.
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", server.address().c_str());
  const std::string title = "Tulvo <Reminder>", body = "it's <b>tea</b> & 'biscuits' $(rm -rf ~)";
  // A server that reads markup gets the body escaped, so what it shows is the text as given.
  struct Case {
    bool markup;
    std::string wantBody;
  } cases[] = {
      {true, "it&apos;s &lt;b&gt;tea&lt;/b&gt; &amp; &apos;biscuits&apos; $(rm -rf ~)"},
      {false, body},
  };
  for (const auto& c : cases) {
    server.setBodyMarkup(c.markup);
    // Made anew for each case, after the capability has changed.
    auto n = makeLinuxNotifier();
    ASSERT_TRUE(n->notify(title, body));
    auto got = server.received();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().app, "Tulvo");
    // The title keeps its angle brackets in both cases; only the body is escaped.
    EXPECT_EQ(got.back().summary, title);
    EXPECT_EQ(got.back().body, c.wantBody);
  }
}

TEST(LinuxNotifier, WithoutBusOrDisplayAnswersAClearError) {
  // Each call depends on a different variable, so both are removed and each error names what is
  // missing.
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr), display("DISPLAY", nullptr);
  auto n = makeLinuxNotifier();
  EXPECT_EQ(n->notify("t", "b").error(), "notifications unavailable: no session bus");
  EXPECT_EQ(n->beep().error(), "beep unavailable: no display");
}

}  // namespace
}  // namespace tulvo::os
