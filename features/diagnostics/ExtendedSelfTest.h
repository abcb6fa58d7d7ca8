/*
 * Adds just the choice of sub-command to DriveSelfTest, which takes the device and callbacks.
 */
#pragma once

#include "features/diagnostics/DriveSelfTest.h"

// The SMART extended self-test: sub-command 2 offline, 130 captive.
class ExtendedSelfTest : public DriveSelfTest
{
public:
    static constexpr uint8_t OfflineSubcommand = 2;
    // The offline code with bit 7 set: 128 + 2.
    static constexpr uint8_t CaptiveSubcommand = 130;

    ExtendedSelfTest(DeviceManagement::Device* boundDevice, int32_t captive, FeatureCallbacks* featureCallbacks);
    ~ExtendedSelfTest() override;
};
