// The table the executable looks up in the module (os/linux/desktop_module.hpp).
#include "os/gtk/gtk_os.hpp"
#include "os/linux/desktop_module.hpp"

extern "C" {
extern const tulvo::os::DesktopCapabilities tulvo_desktop_capabilities;
const tulvo::os::DesktopCapabilities tulvo_desktop_capabilities = {
    tulvo::os::kDesktopAbi, &tulvo::os::makeGtkClipboard, &tulvo::os::makeAppIndicatorTray,
    &tulvo::os::makeGtkOverlayWindow};
}
