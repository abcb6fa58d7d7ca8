/*
 * Defines the short self-test as a DriveSelfTest that differs only in its sub-command.
 */
#pragma once

#include "features/diagnostics/DriveSelfTest.h"

// The SMART short self-test: sub-command 1 offline, 129 captive.
class ShortSelfTest : public DriveSelfTest
{
public:
    static constexpr uint8_t OfflineSubcommand = 1;
    // The offline code with bit 7 set: 0x80 | 0x01.
    static constexpr uint8_t CaptiveSubcommand = 129;

    ShortSelfTest(DeviceManagement::Device* boundDevice, int32_t captive, FeatureCallbacks* featureCallbacks);
    ~ShortSelfTest() override;
};
