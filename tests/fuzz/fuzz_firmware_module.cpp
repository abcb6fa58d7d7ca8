// Firmware-module replies: a module export answered under the reply-buffer protocol by a module
// whose statuses, reported sizes and bytes are the input (it writes no more than the size it was
// given, as the export contract has it), then the text reply and the mapping document the update
// reads from it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/AttributeCollection.h"
#include "features/maintenance/FirmwareModule.h"
#include "features/maintenance/FirmwareUpdate.h"
#include "support/FuzzInput.h"
#include "support/NullLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    NullLogger log;
    int calls = 0;
    auto module = [&input, &calls](uint8_t* buffer, uint32_t* bufferSize) -> int32_t
    {
        if (++calls > 4)
            return -1;
        const uint8_t kind = input.Byte();
        const int32_t status = (kind & 3) == 0 ? 0 : (kind & 3) == 1 ? Status::BufferTooSmall
                                                                      : static_cast<int32_t>(kind) - 200;
        // The size the module reports: what it wrote, or (bit 2) a word of the input.
        const uint32_t wanted = input.Word() | ((kind & 0x10) ? static_cast<uint32_t>(input.Byte()) << 16 : 0);
        const uint32_t room = *bufferSize;
        std::vector<uint8_t> bytes = input.Bytes(wanted < room ? wanted : room);
        if (!bytes.empty())
            std::memcpy(buffer, bytes.data(), bytes.size());
        *bufferSize = (kind & 0x04) ? wanted : static_cast<uint32_t>(bytes.size());
        return status;
    };
    std::vector<uint8_t> reply;
    uint32_t reported = 0;
    if (FirmwareModule::CallWithReplyBuffer(module, reply, reported))
    {
        const std::string text = FirmwareModule::TextReply(reply);
        std::unique_ptr<AttributeCollection> mapping(FirmwareUpdate::ParseMappingDocument(text));
    }
    return 0;
}
