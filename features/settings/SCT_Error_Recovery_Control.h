#pragma once

#include <cstdint>

#include "features/settings/SCT.h"

// SCT error recovery control (action 0003h): the read or write command timer, in 100 ms units.
// Word 2 selects the timer (0001h read, 0002h write); a query (function 0002h) returns it, a set
// (function 0001h) writes the value into word 3. No data phase.
class SCT_Error_Recovery_Control : public SCT
{
public:
    static constexpr uint16_t Action = 0x0003;
    static constexpr uint16_t FunctionSetValue = 0x0001;
    static constexpr uint16_t FunctionReturnValue = 0x0002;
    static constexpr uint16_t ReadTimer = 0x0001;
    static constexpr uint16_t WriteTimer = 0x0002;

    SCT_Error_Recovery_Control(DeviceManagement::Device* device, bool query, bool readTimer, uint16_t value,
                               FeatureCallbacks* featureCallbacks);
    ~SCT_Error_Recovery_Control() override;

    // SCT::Initialize, then 118 outside the SATA product line.
    void Initialize() override;
};
