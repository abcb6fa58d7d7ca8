/*
 * Builds options from the in-class defaults and clones them memberwise, strings and lists
 * included.
 */
#include "devicemanagement/DeviceOptions.h"

namespace DeviceManagement
{

DeviceOptions::DeviceOptions() = default;

DeviceOptions::~DeviceOptions() = default;

DeviceOptions* DeviceOptions::Clone() const
{
    return new DeviceOptions(*this);
}

} // namespace DeviceManagement
