#pragma once

#include <string>

#include "devicemanagement/commands/CommandPath.h"

namespace DeviceManagement
{

// The command path of a Tarn device whose firmware runs in the external simulator. It never
// talks to a device node. Type and name "Tarn".
//
// This class holds what device initialisation and identification need: the simulator's device
// name, the presence test and the clone. The mailbox exchange with the simulator is not part of
// it yet: until it is, every command returns 21 (not implemented by this path).
class CommandPath_Tarn_Fennik : public CommandPath
{
public:
    // The DevicePath text that selects the simulator.
    static constexpr const char* SimulatorDevicePath = "QORDA";

    explicit CommandPath_Tarn_Fennik(const std::string& devicePath);
    ~CommandPath_Tarn_Fennik() override;

    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DataBuffer data) override;
    // False when the simulator root is empty; otherwise true only when the root and its
    // "build-common", "build-mird-newlib", "build-fktools" and "sysroot-mird-newlib" entries
    // all exist (any kind of entry), tested in that order.
    bool TestDevice() override;
    CommandPath* Clone() const override;

    // The simulator root: MIRD_TOP as it was when the program started ("" when unset).
    static std::string GetRootText();
    // Replaces the root text (a start attempt fills it; tests point it at a temporary tree).
    static void SetRootText(const std::string& root);
};

} // namespace DeviceManagement
