#pragma once
// Painting of the countdown strip: a pure function of one frame onto a cairo context, so it is
// tested by rendering into an image.
#include <cairo.h>

#include <string>

#include "os/overlay_window.hpp"

namespace tulvo::os {

/// Paints the 340 x 56 strip at the context's origin: background, top/left/right border lines,
/// the progress track and bar along the bottom edge, the label (16..260) and the time text
/// right-aligned in 260..326, both vertically centred above the bar, in `fontFamily`.
void paintOverlay(cairo_t* cr, const OverlayFrame& frame, const std::string& fontFamily);

/// "Segoe UI Variable" when installed, else the desktop's interface font family, else "Sans".
std::string overlayFontFamily();

}  // namespace tulvo::os
