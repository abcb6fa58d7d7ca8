/*
 * Turns the captive flag into the sub-command for the base class: zero selects 2, and a nonzero
 * value selects 130.
 */
#include "features/diagnostics/ExtendedSelfTest.h"

ExtendedSelfTest::ExtendedSelfTest(DeviceManagement::Device* boundDevice, int32_t captive, FeatureCallbacks* featureCallbacks)
    : DriveSelfTest(boundDevice, captive != 0 ? CaptiveSubcommand : OfflineSubcommand, captive, featureCallbacks)
{
}

ExtendedSelfTest::~ExtendedSelfTest() = default;
