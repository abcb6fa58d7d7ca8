/*
 * Picks the sub-command, 129 for any nonzero `captive` and 1 for zero, for DriveSelfTest.
 */
#include "features/diagnostics/ShortSelfTest.h"

ShortSelfTest::ShortSelfTest(DeviceManagement::Device* boundDevice, int32_t captive, FeatureCallbacks* featureCallbacks)
    : DriveSelfTest(boundDevice, captive != 0 ? CaptiveSubcommand : OfflineSubcommand, captive, featureCallbacks)
{
}

ShortSelfTest::~ShortSelfTest() = default;
