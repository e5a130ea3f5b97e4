// The real desktop services: the window system's clipboard, the default
// browser and file openers, the native file dialogs.
#pragma once

#include "platform/desktop.hpp"

namespace platform {

Desktop gui_desktop();

}  // namespace platform
