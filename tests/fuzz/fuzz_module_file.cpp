// Module-file verification on arbitrary files: the bytes as an image in memory, and as a file
// read back through the path, descriptor and read-once forms the loaders use; the rule on what
// a module may ask the dynamic loader for, on the bytes themselves and through the check the
// loaders make before they load.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ModuleFileAuthentication.h"
#include "core/SelfContainedModule.h"

namespace
{
std::string FilePath()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("quillon-fuzz-module-" + std::to_string(getpid()) + ".bin")).string();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ModuleKey key = GetModuleKey();
    VerifyModuleBytes(data, size, key);
    std::string why;
    if (!SelfContainedModule::Check(data, size, why) && why.empty())
        __builtin_trap();

    const std::string path = FilePath();
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    const bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (!written)
        return 0;
    VerifyModuleFile(path, key);
    std::vector<uint8_t> content;
    ReadVerifiedModuleFile(path, key, content);
    VerifiedLoadReport report;
    if (ReadLoadableModule(path, key, content, report) != report.refusal.empty())
        __builtin_trap();
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        VerifyModuleFileDescriptor(fd, key);
        close(fd);
    }
    return 0;
}
