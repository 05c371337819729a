#pragma once

#include <QString>
#include <QStringList>

namespace zelm {

// Code that only some uses need (the AAC encoder, the on-device recogniser) lives in modules of
// the program's own, so that a start does not load their libraries: hundreds of milliseconds of
// the dynamic loader's work. A module is a shared object "<name>.so" in the program's module
// folder, loaded once per process on first use and never unloaded. Safe on any thread.
class RuntimeModule {
public:
    // The symbol of the module, loading the module first if needed (which blocks while another
    // thread loads it). Null when the module or the symbol cannot be had; `error` then says why.
    static void* resolve(const char* module, const char* symbol, QString* error = nullptr);
    // Loads the module on a thread of its own unless it is loaded or loading; returns at once.
    static void preload(const char* module);
    // Where modules are looked for, first first: $ZELM_MODULE_DIR, the installed folder beside
    // the program, the build tree's folder.
    static QStringList searchDirectories();
};

} // namespace zelm
