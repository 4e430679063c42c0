#pragma once

#include <QString>
#include <initializer_list>
#include <vector>

namespace platform {

// Shared libraries opened while the program runs, the first time something needs them, instead of by the
// loader at its start: a library linked in costs every launch its loading and its own start-up, with all
// it brings in turn, before the first window is drawn.
class SharedLibraries {
public:
    // Opens each library by its file name (a soname such as "libz.so.1"); all of them must open.
    explicit SharedLibraries(std::initializer_list<const char*> fileNames);
    SharedLibraries(const SharedLibraries&) = delete;
    SharedLibraries& operator=(const SharedLibraries&) = delete;
    // The libraries stay loaded for the life of the process: their functions may be running on any thread.
    ~SharedLibraries() = default;

    // Empty when every library opened and every symbol asked for was found; else what went wrong first.
    const QString& error() const { return error_; }
    bool loaded() const { return error_.isEmpty(); }

    // Sets `into` to the function of that name, found in the first library that has it; an error otherwise.
    template <typename Function> void resolve(const char* name, Function*& into) {
        into = reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* symbol(const char* name);

    std::vector<void*> handles_;
    QString error_;
};

} // namespace platform
