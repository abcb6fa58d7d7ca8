/*
 * Passes construction on to Feature; Execute and Initialize stay pure virtual.
 */
#include "cli/Function.h"

Function::Function(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : Feature(boundDevice, featureCallbacks)
{
}

Function::~Function() = default;
