/*
 * Loads a firmware module as a shared library, checks that it exports what the purpose needs, and
 * turns its C-style calls into strings and byte vectors. Open resolves the function pointers once
 * and the Get methods call through them. Those that return text or bytes go through
 * CallWithReplyBuffer, which enlarges the buffer once when the module asks for it. The object owns
 * the library handle, so the pointers are valid only while it lives.
 */
#include "features/maintenance/FirmwareModule.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "core/ModuleFileAuthentication.h"
#include "core/Platform.h"
#include "core/Status.h"

namespace
{

constexpr const char* SourceName = "FirmwareModule";

template <class Function>
Function Resolve(void* handle, const char* name)
{
    return reinterpret_cast<Function>(GetLibrarySymbol(handle, name));
}

// A zero-filled buffer of `size` bytes; false when memory runs out.
bool Allocate(std::vector<uint8_t>& buffer, uint32_t size)
{
    try
    {
        // The size can come from the module itself, so running out of memory becomes a failed call
        // instead of an exception.
        buffer.assign(size, 0);
    }
    catch (const std::bad_alloc&)
    {
        buffer.clear();
        return false;
    }
    return true;
}

} // namespace

FirmwareModule::FirmwareModule(void* handle) : handle_(handle) {}

FirmwareModule::~FirmwareModule()
{
    FreeDynamicLibrary(handle_);
}

std::unique_ptr<FirmwareModule> FirmwareModule::Open(const std::string& path, Purpose purpose)
{
    VerifiedLoadReport report;
    void* handle = LoadVerifiedLibrary(path, &report);
    if (handle == nullptr)
    {
        if (!report.missing)
            ReportRefusedFile(SourceName, __LINE__, "Open", path, report.refusal);
        return nullptr;
    }
    // Ownership of the handle starts here: an early return below destroys the object and so
    // unloads the library.
    std::unique_ptr<FirmwareModule> module(new FirmwareModule(handle));
    if (purpose == Purpose::Search)
    {
        module->date_ = Resolve<DateFunction>(handle, "GetDate");
        module->mapping_ = Resolve<MappingFunction>(handle, "GetTargetFirmwareMappingAttributes");
        module->audience_ = Resolve<AudienceFunction>(handle, "GetTargetAudience");
        module->type_ = Resolve<TypeFunction>(handle, "GetType");
    }
    else
    {
        module->binary_ = Resolve<BinaryFunction>(handle, "GetTargetFirmwareBinary");
    }
    // Every export the purpose needs, and whether the module has it.
    const std::pair<const char*, bool> needed[] = {
        {"Load", GetLibrarySymbol(handle, "Load") != nullptr},
        {"Unload", GetLibrarySymbol(handle, "Unload") != nullptr},
        {"GetDate", purpose != Purpose::Search || module->date_ != nullptr},
        {"GetTargetFirmwareMappingAttributes", purpose != Purpose::Search || module->mapping_ != nullptr},
        {"GetTargetAudience", purpose != Purpose::Search || module->audience_ != nullptr},
        {"GetType", purpose != Purpose::Search || module->type_ != nullptr},
        {"GetTargetFirmwareBinary", purpose != Purpose::Binary || module->binary_ != nullptr},
    };
    // An export the purpose does not need counts as present, so a module opened for Binary passes
    // without GetDate. The missing names are gathered first, so that one report lists them
    // together.
    std::string missing;
    for (const auto& [name, present] : needed)
        if (!present)
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    if (!missing.empty())
    {
        ReportRefusedFile(SourceName, __LINE__, "Open", path, "it does not export " + missing);
        return nullptr;
    }
    return module;
}

int32_t FirmwareModule::GetType() const
{
    // -1 stands for an export that was not resolved, as in a module opened for Binary.
    return type_ != nullptr ? type_() : -1;
}

uint64_t FirmwareModule::GetDate() const
{
    return date_ != nullptr ? date_() : 0;
}

bool FirmwareModule::GetTargetAudience(std::string& audience) const
{
    audience.clear();
    if (audience_ == nullptr)
        return false;
    std::vector<uint8_t> buffer;
    uint32_t size = 0;
    const bool ok = CallWithReplyBuffer(
        [this](uint8_t* data, uint32_t* length) { return audience_(reinterpret_cast<char*>(data), length); },
        buffer, size);
    if (ok)
        audience = TextReply(buffer);
    return ok;
}

bool FirmwareModule::GetTargetFirmwareMapping(const std::string& deviceXml, std::string& reply) const
{
    reply.clear();
    if (mapping_ == nullptr)
        return false;
    std::vector<uint8_t> buffer;
    uint32_t size = 0;
    const bool ok = CallWithReplyBuffer(
        [this, &deviceXml](uint8_t* data, uint32_t* length) {
            return mapping_(deviceXml.c_str(), deviceXml.size(), reinterpret_cast<char*>(data), length);
        },
        buffer, size);
    if (ok)
        reply = TextReply(buffer);
    return ok;
}

bool FirmwareModule::GetTargetFirmwareBinary(const std::string& name, std::vector<uint8_t>& binary) const
{
    binary.clear();
    if (binary_ == nullptr)
        return false;
    uint32_t size = 0;
    if (!CallWithReplyBuffer(
            [this, &name](uint8_t* data, uint32_t* length) {
                return binary_(name.c_str(), name.size(), data, length);
            },
            binary, size))
        return false;
    // A module that claims more bytes than it was given room for wrote past the buffer or lies.
    if (size > binary.size())
    {
        binary.clear();
        return false;
    }
    // When 300 bytes are reported in the first buffer of 1024, the vector shrinks to 300, so the
    // zero filling is not sent as firmware. A reported 0 leaves an empty binary, which
    // UpdateMember turns down through HasData.
    binary.resize(size);
    return true;
}

bool FirmwareModule::CallWithReplyBuffer(const std::function<int32_t(uint8_t*, uint32_t*)>& call,
                                         std::vector<uint8_t>& buffer, uint32_t& reportedSize)
{
    reportedSize = FirstReplySize;
    if (!Allocate(buffer, FirstReplySize))
        return false;
    int32_t result = call(buffer.data(), &reportedSize);
    if (result == Status::BufferTooSmall)
    {
        // A module that needs 5000 bytes returns BufferTooSmall with 5000 in the size and gets a
        // buffer of 5000 in the second and last call. The limit is tested before allocating,
        // because the number comes from the module.
        const uint32_t needed = reportedSize;
        buffer.clear();
        if (needed == 0 || needed > MaximumReplySize || !Allocate(buffer, needed))
        {
            buffer.clear();
            return false;
        }
        reportedSize = needed;
        result = call(buffer.data(), &reportedSize);
    }
    // A second BufferTooSmall ends here as a failure, so a module that keeps raising its size
    // cannot cause a loop.
    if (result != Status::Success)
    {
        buffer.clear();
        return false;
    }
    return true;
}

std::string FirmwareModule::TextReply(const std::vector<uint8_t>& buffer)
{
    const auto end = std::find(buffer.begin(), buffer.end(), uint8_t{0});
    return std::string(buffer.begin(), end);
}
