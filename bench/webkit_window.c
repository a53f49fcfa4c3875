/* The peer of the window-start figure: the least a WebKitGTK launcher does, one GtkWindow of
 * the launcher's size holding a WebKitWebView that loads a page file.
 *   tulvo_webkit_window <page file> */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "WebKit window");
  gtk_window_set_default_size(GTK_WINDOW(window), 750, 520);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gchar* file = g_canonicalize_filename(argv[1], NULL);
  gchar* uri = g_filename_to_uri(file, NULL, NULL);
  g_free(file);
  if (!uri) return 2;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
