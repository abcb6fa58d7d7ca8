#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One firmware module, loaded for one question: a shared library in a module folder that tells
// which firmware a drive should get and hands out the binaries. Open checks the file and loads
// the very bytes that passed (LoadVerifiedLibrary of the core), so nothing done to the file can
// change what runs; the destructor unloads it. Nothing stays loaded between questions, and the module's
// Load and Unload are resolved (a module must export them) but never called.
//
// The exports, with the argument order and widths every module is built against:
//   int32_t  GetType(void)
//   int32_t  GetTargetAudience(char* buffer, uint32_t* size)
//   uint64_t GetDate(void)                          only the order matters; larger is newer
//   int32_t  GetTargetFirmwareMappingAttributes(const char* deviceXml, uint64_t length,
//                                               char* buffer, uint32_t* size)
//   int32_t  GetTargetFirmwareBinary(const char* name, uint64_t length,
//                                    uint8_t* buffer, uint32_t* size)
//   Load, Unload                                    must exist; never called
class FirmwareModule
{
public:
    using TypeFunction = int32_t (*)();
    using DateFunction = uint64_t (*)();
    using AudienceFunction = int32_t (*)(char* buffer, uint32_t* size);
    using MappingFunction = int32_t (*)(const char* deviceXml, uint64_t length, char* buffer, uint32_t* size);
    using BinaryFunction = int32_t (*)(const char* name, uint64_t length, uint8_t* buffer, uint32_t* size);

    // What the module is opened for: the search needs all six exports, a binary fetch Load,
    // Unload and GetTargetFirmwareBinary.
    enum class Purpose
    {
        Search,
        Binary,
    };

    // The reply buffer the first call gets. A module whose reply does not fit returns
    // Status::BufferTooSmall, writes the size it needs and is called once more with that much.
    static constexpr uint32_t FirstReplySize = 1024;
    // A module asking for more than this is refused rather than trusted with the memory.
    static constexpr uint32_t MaximumReplySize = 256u * 1024 * 1024;

    // Null when the file does not pass the module-file check (sealed, at most 256 MiB, it and
    // every folder above it owned by root or the effective user and writable by nobody else,
    // another user's name in a folder others may write refused unread, and nothing asked of the
    // loader outside the system's library folders: ReadLoadableModule of the core), cannot be
    // loaded or lacks an export the purpose needs: such a module counts as absent. Every refusal
    // is reported (ReportRefusedFile) but that of a name that leads nowhere.
    static std::unique_ptr<FirmwareModule> Open(const std::string& path, Purpose purpose);
    ~FirmwareModule();
    FirmwareModule(const FirmwareModule&) = delete;
    FirmwareModule& operator=(const FirmwareModule&) = delete;

    int32_t GetType() const;
    uint64_t GetDate() const;
    // The module's audience text (up to its first NUL); false when the call failed.
    bool GetTargetAudience(std::string& audience) const;
    // The mapping document for the device document; false when the call failed.
    bool GetTargetFirmwareMapping(const std::string& deviceXml, std::string& reply) const;
    // The named binary's bytes; false when the call failed or the module reported more bytes
    // than the buffer it was given.
    bool GetTargetFirmwareBinary(const std::string& name, std::vector<uint8_t>& binary) const;

    // One export call under the reply-buffer protocol: a zero-filled buffer of FirstReplySize
    // bytes (text buffers too, so a module that forgets the NUL leaves no stale bytes behind its
    // text), the size set to it; on 141 a fresh buffer of exactly the size the module wrote and
    // one more call. True only
    // when the last call returned 0; `buffer` is then the last buffer and `reportedSize` what the
    // module wrote into the size. 141 twice, any other status, a retry size of 0 or above
    // MaximumReplySize: false, buffer empty.
    static bool CallWithReplyBuffer(const std::function<int32_t(uint8_t* buffer, uint32_t* size)>& call,
                                    std::vector<uint8_t>& buffer, uint32_t& reportedSize);
    // A text reply: the buffer's bytes up to the first NUL, or the whole buffer without one.
    static std::string TextReply(const std::vector<uint8_t>& buffer);

private:
    explicit FirmwareModule(void* handle);

    void* handle_ = nullptr;
    TypeFunction type_ = nullptr;
    DateFunction date_ = nullptr;
    AudienceFunction audience_ = nullptr;
    MappingFunction mapping_ = nullptr;
    BinaryFunction binary_ = nullptr;
};
