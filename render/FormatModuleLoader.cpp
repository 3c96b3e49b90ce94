// The worker's format encoders, loaded from their module on first use. The module is looked
// for beside the worker's own executable and nowhere else: never a search path, never the
// current folder, so no file a user happens to hold can stand in for it.
#include "FormatModule.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace rasterwell::render {

namespace {

BasicResult<std::string> modulePath()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return fail(std::string("the worker cannot find its own folder to load ") +
                    kFormatModuleName + " from: " + std::strerror(errno));
    const std::string_view executable(self, std::size_t(length));
    const std::size_t slash = executable.rfind('/');
    return std::string(executable.substr(0, slash + 1)) + kFormatModuleName;
}

// dlerror()'s words, without the path in front when it is the module's: the sentence
// names the module already.
std::string loaderWords(const std::string& path)
{
    const char* error = ::dlerror();
    std::string words = error ? error : "no reason given";
    if (words.starts_with(path + ": "))
        words.erase(0, path.size() + 2);
    return words;
}

BasicResult<const FormatFunctions*> load()
{
    const BasicResult<std::string> path = modulePath();
    if (!path)
        return fail(path.reason());
    // Never unloaded: the functions stay valid for the worker's life.
    void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return fail("the module " + *path + " cannot be loaded: " + loaderWords(*path));
    using Entry = const FormatFunctions* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, kFormatEntryPoint));
    if (!entry)
        return fail("the module " + *path + " cannot be used: " + loaderWords(*path));
    const FormatFunctions* functions = entry();
    if (!functions || functions->version != kFormatFunctionsVersion)
        return fail("the module " + *path + " is of version " +
                    std::to_string(functions ? functions->version : 0) +
                    ", and this worker needs version " + std::to_string(kFormatFunctionsVersion));
    return functions;
}

} // namespace

BasicResult<const FormatFunctions*> formatFunctions()
{
    static const BasicResult<const FormatFunctions*> loaded = load();
    return loaded;
}

} // namespace rasterwell::render
