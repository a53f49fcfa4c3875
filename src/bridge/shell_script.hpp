#pragma once
// The script both window shells run in every page load before the page's own scripts.
#include <string>
#include <string_view>

namespace tulvo {

/// The drag handle and the focus helper. A press inside an element marked as drag region
/// (data-drag-region or data-tulvo-drag) that is not on an input, button, link or an element
/// marked data-no-drag runs `startDrag`, the shell's own statement that starts a window move.
/// window.__tulvoFocusSearch() puts the focus in the search field.
std::string shellScript(std::string_view startDrag);

}  // namespace tulvo
