// An ELF program's headers, as the simulator start reads them to find the interpreter and the
// library folders the program brings with it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/ElfLoadInfo.h"

namespace
{

bool Sound(const std::string& text)
{
    // Every name was read up to its NUL, within the longest a name may be.
    return text.size() < ElfLoadInfo::MostStringBytes && text.find('\0') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A reader that traps on any request past the bytes given: the decoder must bound its reads
    // itself, before it asks.
    const ElfLoadInfo::ReadAt readAt = [data, size](uint64_t offset, void* into, size_t length) {
        if (offset > size || length > size - offset)
            __builtin_trap();
        std::memcpy(into, data + offset, length);
        return true;
    };
    ElfLoadInfo info;
    const ElfLoadInfo::Result result = ElfLoadInfo::Decode(readAt, size, info);
    if (result != ElfLoadInfo::Result::Read &&
        (!info.interpreters.empty() || !info.runPaths.empty() || !info.rPaths.empty() || !info.needed.empty()))
        __builtin_trap();
    if (result == ElfLoadInfo::Result::Unreadable && info.why.empty())
        __builtin_trap();
    for (const auto* list : {&info.interpreters, &info.runPaths, &info.rPaths, &info.needed})
    {
        for (const std::string& text : *list)
        {
            if (!Sound(text))
                __builtin_trap();
        }
    }
    // The buffer form agrees with the reader form.
    ElfLoadInfo again;
    if (ElfLoadInfo::Decode(data, size, again) != result || again.interpreters != info.interpreters ||
        again.runPaths != info.runPaths || again.rPaths != info.rPaths || again.needed != info.needed)
        __builtin_trap();
    return 0;
}
