#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicemanagement/LsiLibraryBinding.h"
#include "devicemanagement/LsiLibraryCommand.h"
#include "devicemanagement/commands/CommandPath.h"

namespace DeviceManagement
{

// The common part of the paths to a physical drive behind an LSI controller. Commands do not go
// to a device node: they travel as pass-through requests through the LSI adapter library,
// addressed by controller index and physical device id. The path binds the library through the
// shared cache (one use while bound) instead of opening a node, so it holds no descriptor:
// GetHandle answers null and the library handle is GetLibraryHandle. Used only through
// CommandPath_LSI_ATA and CommandPath_LSI_SCSI.
class CommandPath_LSI : public CommandPath
{
public:
    ~CommandPath_LSI() override;

    // Binds the library: 0, or 4 when it does not load or has no entry point (left unbound).
    // A bound path stays bound.
    int32_t Open() override;
    // Gives the library use back; always 0.
    int32_t Close() override;
    // No descriptor: null.
    int* GetHandle() const override;
    // Whether the library said the last command's time-out ran out.
    bool LastTimedOut() const override { return timedOut_; }
    // The frames carry the time-out in 16 bits of seconds: 65535.
    int32_t LongestTimeout() const override;

    void* GetLibraryHandle() const { return libraryHandle_; }
    bool IsBound() const { return entry_ != nullptr; }
    const std::string& GetLibraryPath() const { return libraryPath_; }
    int32_t GetControllerIndex() const { return controllerIndex_; }
    int32_t GetPhysicalDeviceId() const { return physicalDeviceId_; }

protected:
    // Default base path (empty device path, name "None", timeout 5), the fields, then Open;
    // a path whose binding failed exists unbound.
    CommandPath_LSI(const std::string& libraryPath, int32_t controllerIndex, int32_t physicalDeviceId);

    // A pass-through request for this drive, pointing at the frame.
    LsiLibraryCommand MakeRequest(uint8_t code, uint8_t* frame, uint32_t frameLength) const;
    // Each send starts here, before anything can fail: no earlier command's time-out stays.
    void StartCommand() { timedOut_ = false; }
    // The library call; only while bound. Notes whether the library reports a time-out.
    int32_t Call(LsiLibraryCommand& request);
    // The timeout as the frames carry it: seconds in 16 bits; a longer one is cut, and logged.
    uint16_t FrameTimeout() const;
    // A zeroed pass-through frame of `length` bytes; false, logged under `file` at the caller's
    // line, when there is no memory for it.
    static bool NewFrame(const char* file, uint32_t length, std::vector<uint8_t>& frame,
                         int32_t line = __builtin_LINE());

private:
    std::string libraryPath_;
    int32_t controllerIndex_ = 0;
    int32_t physicalDeviceId_ = 0;
    void* libraryHandle_ = nullptr;
    LsiEntryPoint entry_ = nullptr;
    bool timedOut_ = false;
};

} // namespace DeviceManagement
