/*
 * Finds, loads and keeps shared objects by name. Resolving and preloading both go through a
 * process-wide registry to one entry per name, whose mutex covers the single load attempt and its
 * outcome, a handle or an error text. The registry has a lock of its own, held just for the
 * lookup, so a slow load of one module does not hold up another.
 */
#include "platform/modules/runtime_module.h"

#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <dlfcn.h>

// The installed module folder, relative to the program's.
#ifndef ZELM_MODULE_RELATIVE_DIR
#define ZELM_MODULE_RELATIVE_DIR "../lib/zelm"
#endif

namespace zelm {

namespace {

struct Module {
    std::mutex mutex;
    // Set before the search and never reset, so a failure is final: later calls get the stored
    // error without another search.
    bool attempted = false;
    void* handle = nullptr;
    QString error;
};

Module& moduleNamed(const std::string& name)
{
    static std::mutex registryMutex;
    // Leaked: a preloading thread may still use its entry while the process exits.
    static auto* registry = new std::map<std::string, std::unique_ptr<Module>>;
    std::lock_guard lock(registryMutex);
    std::unique_ptr<Module>& entry = (*registry)[name];
    if (!entry)
        entry = std::make_unique<Module>();
    // The reference stays valid after the lock is released, since entries are never erased and the
    // map owns each through a pointer.
    return *entry;
}

QString programDirectory()
{
    // Resolves the link to the real executable, so a start through a symlink still searches beside
    // the installed program.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

// Called with the module's lock held.
void loadLocked(Module& module, const char* name)
{
    if (std::exchange(module.attempted, true))
        return;
    QStringList tried;
    QString firstFailure;
    for (const QString& directory : RuntimeModule::searchDirectories()) {
        const QString path = directory + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".so");
        tried << directory;
        if (!QFileInfo::exists(path))
            continue;
        // Every symbol bound now: a module that does not fit this program fails here, not at a call.
        module.handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (module.handle)
            return;
        // A file that exists but fails to load does not end the search; its error is kept and
        // reported if no later folder supplies the module.
        if (firstFailure.isEmpty())
            firstFailure = QString::fromLocal8Bit(::dlerror());
    }
    module.error = !firstFailure.isEmpty()
        ? QStringLiteral("the module %1 cannot be loaded: %2").arg(QString::fromUtf8(name), firstFailure)
        : QStringLiteral("the module %1 is not installed (looked in %2)").arg(QString::fromUtf8(name), tried.join(QLatin1String(", ")));
}

} // namespace

QStringList RuntimeModule::searchDirectories()
{
    QStringList directories;
    const QString own = qEnvironmentVariable("ZELM_MODULE_DIR");
    if (!own.isEmpty())
        directories << own;
    const QString program = programDirectory();
    if (!program.isEmpty())
        directories << QFileInfo(program + QStringLiteral("/" ZELM_MODULE_RELATIVE_DIR)).absoluteFilePath();
#ifdef ZELM_MODULE_BUILD_DIR
    directories << QStringLiteral(ZELM_MODULE_BUILD_DIR);
#endif
    directories.removeDuplicates();
    return directories;
}

void* RuntimeModule::resolve(const char* module, const char* symbol, QString* error)
{
    Module& entry = moduleNamed(module);
    std::lock_guard lock(entry.mutex);
    loadLocked(entry, module);
    if (!entry.handle) {
        if (error)
            *error = entry.error;
        return nullptr;
    }
    void* address = ::dlsym(entry.handle, symbol);
    if (!address && error)
        *error = QStringLiteral("the module %1 has no %2").arg(QString::fromUtf8(module), QString::fromUtf8(symbol));
    return address;
}

void RuntimeModule::preload(const char* module)
{
    Module& entry = moduleNamed(module);
    {
        // Trying the lock keeps the caller from waiting out a load. It is released before the
        // thread starts, so loadLocked checks again in case another caller got there first.
        std::unique_lock lock(entry.mutex, std::try_to_lock);
        // Locked: another thread loads it right now.
        if (!lock.owns_lock() || entry.attempted)
            return;
    }
    try {
        // The name is copied because the caller's string may be gone when the thread runs.
        std::thread([&entry, name = std::string(module)] {
            std::lock_guard lock(entry.mutex);
            loadLocked(entry, name.c_str());
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the first use loads it.
    }
}

} // namespace zelm
