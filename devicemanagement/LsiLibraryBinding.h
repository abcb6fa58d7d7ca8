#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "devicemanagement/LsiLibraryCommand.h"

namespace DeviceManagement
{

// One loaded LSI adapter library.
struct DllStruct
{
    void* Handle = nullptr;
    LsiEntryPoint Entry = nullptr;
    int32_t UseCount = 0;
};

// The binding of the LSI adapter library, shared by every LSI adapter and LSI command path
// through one process-wide cache keyed by the library path (exact text). A path is in the cache
// exactly while its library is loaded. The cache has no lock: libraries are loaded and unloaded
// on the main thread only; requests go through CallLsiLibrary.

// Checks the file (IsTrustedLibraryFile) on every call, even when it is already loaded. A loaded
// library gains one use and its handle is returned. Otherwise the library is loaded from the
// bytes that passed the check (LoadVerifiedLibrary), its ProcessLibCommand looked up and
// sent the self-test request (class 0, code 0, zeroed 68-byte buffer), which must answer 0; the
// library is then cached with one use. Null on any failure, with nothing left loaded.
void* LoadDll(const std::string& libraryPath);

// Gives back one use of the library with that handle. The last use sends the shutdown request
// (class 0, code 9, no buffer), unloads the file and removes it from the cache. An unknown
// handle is ignored.
void UnloadDll(void* handle);

// The ProcessLibCommand of the cached library with that handle; null when none.
LsiEntryPoint GetDllEntry(void* handle);

// Sends one request through a library entry point, one request at a time process-wide: the
// scan identifies drives side by side and nothing says the adapter library is reentrant.
int32_t CallLsiLibrary(LsiEntryPoint entry, LsiLibraryCommand& request);

// Whether the file at an absolute path passes every check LoadDll makes before it loads
// (ReadLoadableModule of the core): a sealed module that verifies under the module key, owned by
// root or the effective user and writable by nobody else, like every folder above it (a
// root-owned sticky folder passes, but another user's entry in it is refused unread), that asks
// the loader for no library outside the system's own folders. A refusal other than an absent
// file is reported (ReportRefusedFile).
bool IsTrustedLibraryFile(const std::string& libraryPath);

// The cached record of a path, or null when that library is not loaded. For inspection only:
// the cache keeps ownership.
const DllStruct* FindLoadedDll(const std::string& libraryPath);

// How many libraries are loaded now.
size_t LoadedDllCount();

} // namespace DeviceManagement
