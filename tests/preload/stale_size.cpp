// A stand-in for a mount that keeps a file's attributes in a cache, as smbnetfs does at its
// default attr_timeout: a stat of the mount probe's chat log tells the size it had before
// the write. Preloaded into the real client (LD_PRELOAD) by tests/scripts/client_start.sh, so
// that the client's own probe meets the fault such a mount shows. Nothing else is touched.

// The plain names, whatever the build's file offset size: both are defined below.
#undef _FILE_OFFSET_BITS
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

bool probesLog(const char* path)
{
    const char* probe = path ? std::strstr(path, "/.razeve-probe-") : nullptr;
    return probe && std::strcmp(path + std::strlen(path) - 4, "/log") == 0;
}

template<typename Stat> int staleStat(const char* name, const char* path, Stat* st)
{
    using Real = int (*)(const char*, Stat*);
    const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, name));
    const int result = real ? real(path, st) : -1;
    if (result == 0 && probesLog(path))
        st->st_size = 0;
    return result;
}

// The same for a stat relative to a folder, as the store's door to the system asks it.
template<typename Stat> int staleStatAt(const char* name, int dir, const char* path, Stat* st, int flags)
{
    using Real = int (*)(int, const char*, Stat*, int);
    const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, name));
    const int result = real ? real(dir, path, st, flags) : -1;
    if (result == 0 && probesLog(path))
        st->st_size = 0;
    return result;
}

} // namespace

extern "C" int fstatat(int dir, const char* path, struct stat* st, int flags) noexcept
{
    return staleStatAt("fstatat", dir, path, st, flags);
}

extern "C" int fstatat64(int dir, const char* path, struct stat64* st, int flags) noexcept
{
    return staleStatAt("fstatat64", dir, path, st, flags);
}

extern "C" int stat(const char* path, struct stat* st) noexcept
{
    return staleStat("stat", path, st);
}

extern "C" int stat64(const char* path, struct stat64* st) noexcept
{
    return staleStat("stat64", path, st);
}
