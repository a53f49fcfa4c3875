// Colour formats for the page's colour view.
#include "app/app.hpp"
#include "tools/colorpicker.hpp"

namespace tulvo {

// Not a colour: every field empty or zero, so the page can test `hex`.
ColorInfo App::GetColorFormats(std::string color) {
  return ParseColor(color).value_or(ColorInfo{});
}

}  // namespace tulvo
