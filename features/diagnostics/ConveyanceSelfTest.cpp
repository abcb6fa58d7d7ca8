/*
 * Picks the captive or offline conveyance sub-command from the captive flag and leaves the rest to
 * DriveSelfTest.
 */
#include "features/diagnostics/ConveyanceSelfTest.h"

ConveyanceSelfTest::ConveyanceSelfTest(DeviceManagement::Device* boundDevice, int32_t captive, FeatureCallbacks* featureCallbacks)
    : DriveSelfTest(boundDevice, captive != 0 ? CaptiveSubcommand : OfflineSubcommand, captive, featureCallbacks)
{
}

ConveyanceSelfTest::~ConveyanceSelfTest() = default;
