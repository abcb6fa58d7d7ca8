#include "features/maintenance/FirmwareModule.h"

#include <algorithm>
#include <new>

#include "core/ModuleFileAuthentication.h"
#include "core/Platform.h"

namespace
{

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
    void* handle = LoadVerifiedLibrary(path);
    if (handle == nullptr)
        return nullptr;
    std::unique_ptr<FirmwareModule> module(new FirmwareModule(handle));
    const bool hasLoad = GetLibrarySymbol(handle, "Load") != nullptr;
    const bool hasUnload = GetLibrarySymbol(handle, "Unload") != nullptr;
    if (purpose == Purpose::Search)
    {
        module->date_ = Resolve<DateFunction>(handle, "GetDate");
        module->mapping_ = Resolve<MappingFunction>(handle, "GetTargetFirmwareMappingAttributes");
        module->audience_ = Resolve<AudienceFunction>(handle, "GetTargetAudience");
        module->type_ = Resolve<TypeFunction>(handle, "GetType");
        if (!hasLoad || !hasUnload || module->date_ == nullptr || module->mapping_ == nullptr ||
            module->audience_ == nullptr || module->type_ == nullptr)
            return nullptr;
    }
    else
    {
        module->binary_ = Resolve<BinaryFunction>(handle, "GetTargetFirmwareBinary");
        if (!hasLoad || !hasUnload || module->binary_ == nullptr)
            return nullptr;
    }
    return module;
}

int32_t FirmwareModule::GetType() const
{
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
    if (result == ReplyTooLarge)
    {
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
    if (result != 0)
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
