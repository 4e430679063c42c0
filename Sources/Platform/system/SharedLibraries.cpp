#include "Platform/system/SharedLibraries.h"

#include <dlfcn.h>

namespace platform {

SharedLibraries::SharedLibraries(std::initializer_list<const char*> fileNames) {
    for (const char* name : fileNames) {
        // Bound at once, so that a missing function shows here rather than as a crash in some later call;
        // kept to ourselves, so that their symbols mix with nobody else's.
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (error_.isEmpty()) error_ = QString::fromLocal8Bit(dlerror());
            continue;
        }
        handles_.push_back(handle);
    }
}

void* SharedLibraries::symbol(const char* name) {
    for (void* handle : handles_)
        if (void* found = dlsym(handle, name)) return found;
    if (error_.isEmpty()) error_ = QStringLiteral("%1 bulunamadı").arg(QLatin1String(name));
    return nullptr;
}

} // namespace platform
