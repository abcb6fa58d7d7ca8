/*
 * Binds the two conveyance sub-command numbers to the shared self-test code, which sends the one
 * its constructor was given.
 */
#pragma once

#include "features/diagnostics/DriveSelfTest.h"

// The SMART conveyance self-test: sub-command 3 offline, 131 captive.
class ConveyanceSelfTest : public DriveSelfTest
{
public:
    static constexpr uint8_t OfflineSubcommand = 3;
    static constexpr uint8_t CaptiveSubcommand = 131;

    ConveyanceSelfTest(DeviceManagement::Device* boundDevice, int32_t captive, FeatureCallbacks* featureCallbacks);
    ~ConveyanceSelfTest() override;
};
