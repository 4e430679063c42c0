#pragma once

namespace platform {

// Hands memory the allocator keeps after large frees (a renderer's buffers, a finished bake) back to the
// system, so that the resident size of a long-running process goes down with them.
void returnFreedMemory();

} // namespace platform
