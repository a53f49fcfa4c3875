/* A stand-in tray host for the desktop test: owns org.kde.StatusNotifierWatcher on the session
 * bus, says a host is registered, and prints "item <bus name> <object path>" for every item that
 * registers, so the test can read the item's properties and click its menu over D-Bus. */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

/* Declares the properties read-only, so GDBus itself turns away attempts to set them. */
static const char* kXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

/* Holds one "<bus name> <object path>" string per registration, filled by on_call and read by
   on_get. It owns the strings. */
static GPtrArray* items;

static void on_call(GDBusConnection* conn, const gchar* sender, const gchar* path,
                    const gchar* iface, const gchar* method, GVariant* params,
                    GDBusMethodInvocation* inv, gpointer data) {
  (void)path;
  (void)data;
  if (strcmp(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = NULL;
    g_variant_get(params, "(&s)", &service);
    /* An item may register with an object path or a bus name. A path is paired with the caller's
       own address, so "/a/b" from :1.42 becomes ":1.42 /a/b"; a bus name gets the default path
       /StatusNotifierItem. */
    gchar* entry = service[0] == '/' ? g_strdup_printf("%s %s", sender, service)
                                     : g_strdup_printf("%s /StatusNotifierItem", service);
    /* The array takes ownership here. Using entry below stays valid because nothing removes
       elements. */
    g_ptr_array_add(items, entry);
    printf("item %s\n", entry);
    fflush(stdout);
    /* The NULL destination broadcasts the signal to every listener on the bus. */
    g_dbus_connection_emit_signal(conn, NULL, "/StatusNotifierWatcher", iface,
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", entry),
                                  NULL);
  }
  /* Both methods end here with an empty reply. Registering a host has no other effect, as the
     property already reports one. */
  g_dbus_method_invocation_return_value(inv, NULL);
}

static GVariant* on_get(GDBusConnection* c, const gchar* s, const gchar* p, const gchar* i,
                        const gchar* prop, GError** e, gpointer d) {
  (void)c;
  (void)s;
  (void)p;
  (void)i;
  (void)e;
  (void)d;
  /* A constant TRUE, so applications that look for a host before showing a tray icon find one at
     once. */
  if (strcmp(prop, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (strcmp(prop, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  /* Only RegisteredStatusNotifierItems is left at this point, since GDBus asks for declared
     properties alone. Giving the builder its type up front lets an empty list still form a valid
     string array. */
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (guint k = 0; k < items->len; ++k)
    g_variant_builder_add(&b, "s", g_ptr_array_index(items, k));
  return g_variant_builder_end(&b);
}

/* The setter stays NULL, as no property is writable. */
static const GDBusInterfaceVTable kVtable = {on_call, on_get, NULL, {0}};

static void on_bus(GDBusConnection* conn, const gchar* name, gpointer data) {
  (void)name;
  GDBusNodeInfo* info = data;
  /* Registered before the name is requested, so an application that sees the name appear can
     register its item immediately. */
  g_dbus_connection_register_object(conn, "/StatusNotifierWatcher", info->interfaces[0], &kVtable,
                                    NULL, NULL, NULL);
}

static void on_name(GDBusConnection* conn, const gchar* name, gpointer data) {
  (void)conn;
  (void)name;
  (void)data;
  /* Signals that the name is held; an application started after this line finds the watcher. */
  printf("watcher ready\n");
  fflush(stdout);
}

static void on_lost(GDBusConnection* conn, const gchar* name, gpointer data) {
  (void)conn;
  (void)data;
  /* Reached when another watcher holds the name, such as that of a running desktop, or when the
     bus connection fails or closes. */
  fprintf(stderr, "cannot own %s\n", name);
  exit(1);
}

int main(void) {
  /* Created before the bus name is requested, because both handlers use the array without checking
     it. */
  items = g_ptr_array_new_with_free_func(g_free);
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, on_name, on_lost, info, NULL);
  /* Handlers run from this loop on the main thread, so the array needs no lock. */
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
