#pragma once

#include <string>

class AttributeCollection;

namespace DeviceManagement
{

class CommandPath;

// What a command set needs of the device it is cloned onto. The device layer sits above the
// command layer, so a clone takes this instead of the device itself; the device fills it from its
// own attribute store, its command path and its parent adapter.
struct CommandSetBinding
{
    AttributeCollection* attributes = nullptr; // the device's attribute store
    CommandPath* path = nullptr;               // the device's command path
    bool hasParent = false;                    // whether the device has a parent adapter
    std::string parentType;                    // the parent adapter's type text ("nvme", ...)
    CommandPath* parentPath = nullptr;         // the parent adapter's command path
};

} // namespace DeviceManagement
