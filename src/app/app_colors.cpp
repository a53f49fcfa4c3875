// Colour formats for the page's colour view.
#include "app/app.hpp"
#include "tools/colorpicker.hpp"

namespace tulvo {

// Not a colour: every field empty or zero, so the page can test `hex`.
ColorInfo App::getColorFormats(std::string color) {
  return parseColor(color).value_or(ColorInfo{});
}

}  // namespace tulvo
