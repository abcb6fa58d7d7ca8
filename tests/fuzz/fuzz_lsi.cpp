// LSI adapter replies and the sense and registers of its pass-through frames, through the
// tests' stand-in adapter library: the input is the library's controller model (controllers,
// drive lists and counts, logical volumes, the disk map, each drive's pass-through registers,
// sense bytes, results and frame lengths), which the library reads afresh on every call. The
// program loads the sealed stand-in as it loads the vendor's library, enumerates controllers
// and scans each with identification on.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ModuleFileAuthentication.h"
#include "devicemanagement/Adapter_LSI.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/commands/OsInterface.h"
#include "support/FuzzDrive.h"
#include "support/NullLogger.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/SealModule.h"

using namespace DeviceManagement;

namespace
{
// The stand-in sealed with the build's key in a private folder, and one adapter kept for the
// life of the process so the library stays loaded between inputs.
struct Library
{
    Library()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillon-fuzz-lsi-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        chmod(pattern.c_str(), 0755);
        path = pattern + "/" + Adapter_LSI::LibraryFileName;
        std::ifstream in(QUILLON_LSI_STUB, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty() || !WriteSealedFile(path, bytes, GetModuleKey()))
            std::abort();
        setenv("LSI_STUB_SCRIPT", "controller 0", 1);
        keeper = new Adapter_LSI(path, 0);
    }
    std::string path;
    Adapter_LSI* keeper = nullptr;
};

Library& Stub()
{
    static Library* library = new Library();
    return *library;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Library& library = Stub();
    std::string script(reinterpret_cast<const char*>(data), size);
    script.erase(std::remove(script.begin(), script.end(), '\0'), script.end());
    if (script.size() > 2048)
        script.resize(2048);
    setenv("LSI_STUB_SCRIPT", script.c_str(), 1);

    NullLogger log;
    QuillonTest::FakeKernel kernel;
    OsInterface::Scope scope(kernel);
    DeviceOptions options;
    options.IdentifyDevices = true;
    options.ScanLsiAdapters = true;
    options.LsiLibraryPaths = {library.path};
    FuzzAdapter generic;
    std::vector<Adapter*> adapters;
    library.keeper->EnumerateControllers(adapters);
    for (Adapter* adapter : adapters)
    {
        adapter->ScanDrives(options, &generic, nullptr);
        delete adapter;
    }
    return 0;
}
