#pragma once

#include <QString>

namespace platform {

// Stands in for the phone's per-device identifier and system identification.
namespace DeviceIdentity {

// A random identifier made on first start and kept under the app's home.
QString identifier();
// The machine name of the system identification (uname's machine field, "x86_64" on a PC).
QString machineName();
// The operating system's version text.
QString systemVersion();
// The app's own version ("CFBundleVersion").
QString bundleVersion();

} // namespace DeviceIdentity
} // namespace platform
