#pragma once

namespace platform {

// Hands the heap's freed pages back to the system. A large pass (a whole address book read, parsed and
// indexed on workers, or its upload) leaves megabytes freed inside the allocator's per-thread pools,
// which it would otherwise keep resident for the life of the process. Call after such a pass; safe on
// any thread.
void releaseFreedMemory();

} // namespace platform
