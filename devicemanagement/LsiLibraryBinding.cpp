/*
 * Loads each library once per path text and counts its users, so every successful LoadDll needs
 * one UnloadDll. The first load checks the file, finds the entry point and runs a self-test before
 * the cache takes the library; later loads recheck the file and add a use; the last release shuts
 * the library down. Callers hold a bare handle, which GetDllEntry turns into the entry point that
 * CallLsiLibrary runs.
 */
#include "devicemanagement/LsiLibraryBinding.h"

#include <mutex>

#include <map>
#include <vector>

#include "core/Logger.h"
#include "core/ModuleFileAuthentication.h"
#include "core/Platform.h"
#include "core/PrintableText.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "LsiLibraryBinding";
constexpr uint32_t kSelfTestBufferSize = 68;

// Process-wide; built on first use so that no static initialiser order matters.
std::map<std::string, DllStruct>& Cache()
{
    static std::map<std::string, DllStruct> cache;
    return cache;
}

// A relative path would name a different file in every working directory.
bool IsAbsolute(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

} // namespace

bool IsTrustedLibraryFile(const std::string& libraryPath)
{
    if (!IsAbsolute(libraryPath))
        return false;
    // The same test LoadVerifiedLibrary makes before it loads, on one open descriptor.
    std::vector<uint8_t> content;
    VerifiedLoadReport report;
    // The bytes read into content are dropped on return; only the verdict and the report are used
    // here.
    const bool trusted = ReadLoadableModule(libraryPath, GetModuleKey(), content, report);
    // An absent candidate is the usual case, not a refusal.
    if (!trusted && !report.missing)
        ReportRefusedFile(kFile, __LINE__, "IsTrustedLibraryFile", libraryPath, report.refusal);
    return trusted;
}

void* LoadDll(const std::string& libraryPath)
{
    auto& cache = Cache();
    auto cached = cache.find(libraryPath);
    if (cached != cache.end())
    {
        // A file that no longer passes gives this caller null but leaves the use count alone, so
        // earlier users keep their working handle.
        if (!IsTrustedLibraryFile(libraryPath))
            return nullptr;
        Logger::Log(kFile, __LINE__, "LoadDll", LogInfo, "Verified " + PrintableText(libraryPath));
        ++cached->second.UseCount;
        return cached->second.Handle;
    }

    if (!IsAbsolute(libraryPath))
        return nullptr;
    // Checks one open descriptor and loads the very bytes that verified.
    VerifiedLoadReport report;
    void* handle = LoadVerifiedLibrary(libraryPath, &report);
    if (handle == nullptr)
    {
        if (!report.missing)
            ReportRefusedFile(kFile, __LINE__, "LoadDll", libraryPath, report.refusal);
        return nullptr;
    }
    Logger::Log(kFile, __LINE__, "LoadDll", LogInfo, "Verified " + PrintableText(libraryPath));

    // From here on each failure has to free the handle itself, because the cache does not know the
    // library yet.
    auto entry = reinterpret_cast<LsiEntryPoint>(GetLibrarySymbol(handle, "ProcessLibCommand"));
    if (entry == nullptr)
    {
        Logger::Log(kFile, __LINE__, "LoadDll", LogError, "ProcessLibCommand missing in " + PrintableText(libraryPath));
        FreeDynamicLibrary(handle);
        return nullptr;
    }

    std::vector<uint8_t> buffer(kSelfTestBufferSize, 0);
    LsiLibraryCommand request;
    request.CommandClass = LsiLibraryCommand::ClassLibrary;
    request.CommandCode = LsiLibraryCommand::CodeSelfTest;
    request.SetBuffer(buffer.data(), kSelfTestBufferSize);
    const int32_t result = entry(&request);
    if (result != 0)
    {
        Logger::Log(kFile, __LINE__, "LoadDll", LogError,
                    "self-test of " + PrintableText(libraryPath) + " answered " + std::to_string(result));
        FreeDynamicLibrary(handle);
        return nullptr;
    }

    // Stored only after the self-test answered 0, so a cached record has a non-null entry. The
    // count of 1 stands for this caller.
    cache[libraryPath] = DllStruct{handle, entry, 1};
    return handle;
}

void UnloadDll(void* handle)
{
    if (handle == nullptr)
        return;
    auto& cache = Cache();
    for (auto it = cache.begin(); it != cache.end(); ++it)
    {
        if (it->second.Handle != handle)
            continue;
        // After two loads of one path the count is 2: the first release leaves 1 and stops here,
        // the second reaches 0 and shuts down.
        if (--it->second.UseCount < 1)
        {
            LsiLibraryCommand request;
            request.CommandClass = LsiLibraryCommand::ClassLibrary;
            request.CommandCode = LsiLibraryCommand::CodeShutdown;
            // The shutdown request must run before the library is freed, since the entry point
            // lies inside it.
            it->second.Entry(&request);
            FreeDynamicLibrary(it->second.Handle);
            cache.erase(it);
        }
        // Leaving at once also matters after the erase, which invalidates the iterator the loop
        // would advance.
        return;
    }
}

int32_t CallLsiLibrary(LsiEntryPoint entry, LsiLibraryCommand& request)
{
    // One mutex serves all libraries, so requests to two different ones also wait for each other.
    // A null entry returns -1 without locking.
    static std::mutex mutex;
    if (entry == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(mutex);
    return entry(&request);
}

LsiEntryPoint GetDllEntry(void* handle)
{
    if (handle == nullptr)
        return nullptr;
    for (const auto& [path, record] : Cache())
        if (record.Handle == handle)
            return record.Entry;
    return nullptr;
}

const DllStruct* FindLoadedDll(const std::string& libraryPath)
{
    auto& cache = Cache();
    auto it = cache.find(libraryPath);
    // The pointer stays valid while other paths are added, as map nodes do not move, but dangles
    // once the last release erases this record.
    return it == cache.end() ? nullptr : &it->second;
}

size_t LoadedDllCount()
{
    return Cache().size();
}

} // namespace DeviceManagement
