#include "bridge/gtk/gtk_shell.hpp"

namespace tulvo {

Status runGtkShell(App&, int, char**) { return fail("the window shell is not built yet"); }

}  // namespace tulvo
