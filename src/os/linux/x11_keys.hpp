#pragma once
// Virtual-key codes of the hot-key table as X11 keysyms.
#include <cstdint>

namespace tulvo::os {

/// The keysym of a virtual-key code of the hot-key table, or 0 for any other code.
unsigned long keysymForVirtualKey(uint32_t vk);

}  // namespace tulvo::os
