#pragma once

#include <string>

#include "parsers/nvme/NVMeLogParser.h"

class AttributeCollection;

// The maker's SMART attributes log (CAh): 12-byte entries up to the first ID 0, one row each with
// the attribute's description.
class SMARTAttributesParser : public NVMeLogParser
{
public:
    // The attribute name table: (the drive's attributes, two-digit upper-case hexadecimal ID)
    // gives the description, "Unknown" for an ID it does not hold.
    using DescriptionLookup = std::string (*)(AttributeCollection* driveAttributes, const std::string& idText);

    explicit SMARTAttributesParser(DeviceManagement::Device* device);
    void SetData() override;

    // Installs the name table (null restores the built-in one, which names no attribute). The
    // SMART attribute name table of the SMART display belongs here once it is built.
    static void SetDescriptionLookup(DescriptionLookup lookup);
    static DescriptionLookup GetDescriptionLookup();
};
