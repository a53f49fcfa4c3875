#include "os/gtk/overlay_draw.hpp"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

namespace tulvo::os {

namespace {

void fill(cairo_t* cr, const Rgb& c, double x0, double y0, double x1, double y1) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_fill(cr);
}

// One line of text in the box (x0..x1, y0..y1): vertically centred, clipped, never wrapped.
void text(cairo_t* cr, const std::string& s, const std::string& family, int pixelHeight, int weight,
          const Rgb& c, double x0, double y0, double x1, double y1, bool right) {
  cairo_save(cr);
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_clip(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* fd = pango_font_description_new();
  pango_font_description_set_family(fd, family.c_str());
  pango_font_description_set_absolute_size(fd, double(pixelHeight) * PANGO_SCALE);
  pango_font_description_set_weight(fd, PangoWeight(weight));
  pango_layout_set_font_description(layout, fd);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, s.c_str(), int(s.size()));
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  double x = right ? x1 - w : x0;
  double y = y0 + ((y1 - y0) - h) / 2.0;
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(fd);
  g_object_unref(layout);
  cairo_restore(cr);
}

}  // namespace

void paintOverlay(cairo_t* cr, const OverlayFrame& f, const std::string& family) {
  const double W = kOverlayWidth, H = kOverlayHeight;
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);  // the lines and bar sit on whole pixels
  fill(cr, f.background, 0, 0, W, H);
  fill(cr, f.border, 0, 0, W, 1);          // top
  fill(cr, f.border, 0, 0, 1, H);          // left
  fill(cr, f.border, W - 1, 0, W, H);      // right; there is no bottom line
  fill(cr, f.track, 0, H - 3, W, H);
  if (f.barWidth > 0) fill(cr, f.accent, 0, H - 3, f.barWidth, H);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  text(cr, f.label, family, f.labelFontHeight, f.labelFontWeight, f.labelColor, 16, 0, 260, H - 3,
       false);
  text(cr, f.timeText, family, f.timeFontHeight, f.timeFontWeight, f.accent, 260, 0, 326, H - 3,
       true);
  cairo_restore(cr);
}

std::string overlayFontFamily() {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoFontFamily** families = nullptr;
  int n = 0;
  pango_font_map_list_families(map, &families, &n);
  std::string found;
  for (int i = 0; i < n && found.empty(); ++i) {
    std::string name = pango_font_family_get_name(families[i]);
    if (name == "Segoe UI Variable" || name.rfind("Segoe UI Variable", 0) == 0) found = name;
  }
  g_free(static_cast<void*>(families));
  if (!found.empty()) return found;
  // The desktop's interface font, when GTK runs.
  if (GtkSettings* s = gdk_screen_get_default() ? gtk_settings_get_default() : nullptr) {
    gchar* fontName = nullptr;
    g_object_get(s, "gtk-font-name", &fontName, nullptr);
    if (fontName) {
      PangoFontDescription* fd = pango_font_description_from_string(fontName);
      const char* fam = pango_font_description_get_family(fd);
      if (fam && *fam) found = fam;
      pango_font_description_free(fd);
      g_free(fontName);
    }
  }
  return found.empty() ? "Sans" : found;
}

}  // namespace tulvo::os
