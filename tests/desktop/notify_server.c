/* A stand-in notification service for the desktop test: owns org.freedesktop.Notifications on
 * the session bus, shows nothing, and prints "notify <summary>\t<body>" for every Notify call
 * (tabs and newlines inside the texts as \t and \n), so the test can check what Tulvo sent. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* GDBus checks incoming calls against this description before on_call runs, so the handler can
   rely on the argument types and meets just the four methods declared here. */
static const char* kXml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetServerInformation'>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/></method>"
    "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "</interface></node>";

/* Starts at 1 because the notification protocol does not allow 0 as an id. */
static guint32 next_id = 1;

/* Backslashes are doubled as well, so a real newline, printed as \n, stays distinct from a
   backslash followed by the letter n, printed as \\n. */
static void print_escaped(const char* s) {
  for (; *s; ++s) {
    if (*s == '\t') fputs("\\t", stdout);
    else if (*s == '\n') fputs("\\n", stdout);
    else if (*s == '\\') fputs("\\\\", stdout);
    else putchar(*s);
  }
}

static void on_call(GDBusConnection* conn, const gchar* sender, const gchar* path,
                    const gchar* iface, const gchar* method, GVariant* params,
                    GDBusMethodInvocation* inv, gpointer data) {
  (void)conn;
  (void)sender;
  (void)path;
  (void)iface;
  (void)data;
  if (strcmp(method, "GetCapabilities") == 0) {
    /* The "^as" format reads the array up to its NULL entry. */
    const gchar* caps[] = {"body", NULL};
    g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
  } else if (strcmp(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(
        inv, g_variant_new("(ssss)", "tulvo-test", "tulvo", "1", "1.2"));
  } else if (strcmp(method, "Notify") == 0) {
    const gchar *summary = NULL, *body = NULL;
    /* Arguments 3 and 4 of Notify are the summary and body. "&s" borrows the strings from params,
       so they must not be freed or kept after the call. */
    g_variant_get_child(params, 3, "&s", &summary);
    g_variant_get_child(params, 4, "&s", &body);
    fputs("notify ", stdout);
    print_escaped(summary);
    putchar('\t');
    print_escaped(body);
    putchar('\n');
    /* Output to a pipe is block-buffered, so without the flush the line could sit unseen. It is
       sent before the reply, so the line is out when the caller gets its answer. */
    fflush(stdout);
    /* Every call gets a new id, even when it asks to replace an earlier notification. */
    g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", next_id++));
  } else {
    /* Reached for CloseNotification, which has no result; NULL sends an empty reply. */
    g_dbus_method_invocation_return_value(inv, NULL);
  }
}

/* The property handlers are NULL because the interface declares no properties. */
static const GDBusInterfaceVTable kVtable = {on_call, NULL, NULL, {0}};

/* Runs once the bus is connected and before the name is requested, so the object is in place when
   callers can first find it by name. */
static void on_bus(GDBusConnection* conn, const gchar* name, gpointer data) {
  (void)name;
  GDBusNodeInfo* info = data;
  g_dbus_connection_register_object(conn, "/org/freedesktop/Notifications", info->interfaces[0],
                                    &kVtable, NULL, NULL, NULL);
}

static void on_name(GDBusConnection* conn, const gchar* name, gpointer data) {
  (void)conn;
  (void)name;
  (void)data;
  /* Printed only after the name is owned, so a reader may wait for this line before sending calls. */
  printf("notifications ready\n");
  fflush(stdout);
}

/* Also runs when the name is already taken or the bus cannot be reached, so the process exits with
   1 instead of waiting without a service. */
static void on_lost(GDBusConnection* conn, const gchar* name, gpointer data) {
  (void)conn;
  (void)data;
  fprintf(stderr, "cannot own %s\n", name);
  exit(1);
}

int main(void) {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, NULL);
  /* info is passed to all three callbacks, though only on_bus uses it. It must stay valid while
     the object is registered, and it lives until the process ends. */
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, on_name, on_lost, info, NULL);
  /* Nothing quits this loop; the process ends through on_lost or from outside. */
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
