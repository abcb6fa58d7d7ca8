// The first bytes of a simulator script, as the start reads them to find its interpreter.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devicemanagement/tarn/TarnTrustedFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string interpreter;
    std::string argument;
    const bool script = DeviceManagement::TarnTrustedFiles::ParseScriptHead(reinterpret_cast<const char*>(data), size,
                                                                            interpreter, argument);
    // Both pieces come from the first line, after the "#!".
    if (script && interpreter.size() + argument.size() + 2 > size)
        __builtin_trap();
    if (!script && (!interpreter.empty() || !argument.empty()))
        __builtin_trap();
    return 0;
}
