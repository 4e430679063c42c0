#include "FreedMemory.h"

#include <malloc.h>

namespace platform {

void returnFreedMemory() {
    // glibc keeps freed blocks of its heaps for reuse; only the trim gives them back.
    malloc_trim(0);
}

} // namespace platform
