#pragma once

#include <string_view>

namespace platform::windows {

/// Whether a path element names a device (CON, PRN, AUX, NUL, COM1 to COM9,
/// LPT1 to LPT9, CONIN$, CONOUT$) in any letter case, with or without an
/// extension, trailing dots or blanks: opening it reaches the device, not a
/// file.
bool isDeviceName(std::string_view element);

/// Whether any element of a "/"-separated name is a device name.
bool namesDevice(std::string_view name);

} // namespace platform::windows
