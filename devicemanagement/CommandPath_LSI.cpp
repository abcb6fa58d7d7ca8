/*
 * Binds an LSI library and carries pass-through requests for one physical drive to its entry
 * point. NewFrame makes a zeroed frame, MakeRequest wraps it in a request addressed to the drive,
 * and Call sends that and records whether it timed out. Open and Close set and clear the handle
 * and entry point together.
 */
#include "devicemanagement/CommandPath_LSI.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/Logger.h"
#include "core/Status.h"
#include "devicemanagement/LsiLibraryBinding.h"

namespace DeviceManagement
{

CommandPath_LSI::CommandPath_LSI(const std::string& libraryPath, int32_t controllerIndex, int32_t physicalDeviceId)
    : libraryPath_(libraryPath), controllerIndex_(controllerIndex), physicalDeviceId_(physicalDeviceId)
{
    CommandPath_LSI::Open();
}

CommandPath_LSI::~CommandPath_LSI()
{
    CommandPath_LSI::Close();
}

int32_t CommandPath_LSI::Open()
{
    // A repeated Open keeps the present binding, so each load is matched by one unload.
    if (libraryHandle_ != nullptr)
        return Status::Success;
    void* handle = LoadDll(libraryPath_);
    if (handle == nullptr)
        return Status::CommunicationFailed;
    LsiEntryPoint entry = GetDllEntry(handle);
    if (entry == nullptr)
    {
        // The handle is not stored yet, so Close could not give it back later.
        UnloadDll(handle);
        return Status::CommunicationFailed;
    }
    libraryHandle_ = handle;
    entry_ = entry;
    return Status::Success;
}

int32_t CommandPath_LSI::Close()
{
    if (libraryHandle_ != nullptr)
        UnloadDll(libraryHandle_);
    // Clearing the handle makes a second Close harmless and lets Open bind again.
    libraryHandle_ = nullptr;
    entry_ = nullptr;
    return Status::Success;
}

int* CommandPath_LSI::GetHandle() const
{
    return nullptr;
}

LsiLibraryCommand CommandPath_LSI::MakeRequest(uint8_t code, uint8_t* frame, uint32_t frameLength) const
{
    LsiLibraryCommand request;
    request.CommandClass = LsiLibraryCommand::ClassPassThrough;
    request.CommandCode = code;
    request.ControllerIndex = static_cast<uint32_t>(controllerIndex_);
    // Only the low 16 bits go into the request: 0x10005 becomes 5.
    request.PhysicalDeviceId = static_cast<uint16_t>(physicalDeviceId_ & 0xFFFF);
    request.SetBuffer(frame, frameLength);
    return request;
}

int32_t CommandPath_LSI::LongestTimeout() const
{
    return LsiLibraryCommand::LongestFrameTimeout;
}

int32_t CommandPath_LSI::Call(LsiLibraryCommand& request)
{
    const int32_t result = CallLsiLibrary(entry_, request);
    // Overwritten by every call, so the flag describes the latest request only.
    timedOut_ = result == LsiLibraryCommand::ResultTimedOut;
    if (timedOut_)
        Logger::Log("CommandPath_LSI", __LINE__, "SendOpcodeCore", LogError,
                    "the library reports that the command's time-out of " +
                        std::to_string(std::clamp<int32_t>(GetTimeout(), 0, LsiLibraryCommand::LongestFrameTimeout)) +
                        " s ran out");
    return result;
}

uint16_t CommandPath_LSI::FrameTimeout() const
{
    const int32_t timeout = GetTimeout();
    if (timeout > LsiLibraryCommand::LongestFrameTimeout)
        Logger::Log("CommandPath_LSI", __LINE__, "SendOpcodeCore", LogWarning,
                    "time-out of " + std::to_string(timeout) + " s cut to the frame's " +
                        std::to_string(LsiLibraryCommand::LongestFrameTimeout) + " s");
    // Clamping comes before the narrowing cast, which alone would turn 70000 into 4464. Negative
    // time-outs become 0.
    return static_cast<uint16_t>(std::clamp<int32_t>(timeout, 0, LsiLibraryCommand::LongestFrameTimeout));
}

bool CommandPath_LSI::NewFrame(const char* file, uint32_t length, std::vector<uint8_t>& frame, int32_t line)
{
    try
    {
        // Clears old content too when the caller reuses a vector.
        frame.assign(length, 0);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        Logger::Log(file, line, "SendOpcodeCore", LogError, "no memory for the pass-through frame");
        return false;
    }
}

} // namespace DeviceManagement
