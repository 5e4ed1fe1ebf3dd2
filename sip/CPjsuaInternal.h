#pragma once

// Module helpers shared by the wrapper's source files.
#include <cstdint>

class CPjsua;

// Wall-clock milliseconds (a test clock when one is set).
std::int64_t sua_now_ms();
// The wrapper when one exists; never creates one.
CPjsua *sua_existing_instance();
