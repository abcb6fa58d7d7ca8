/*
 * Defines the four attribute keys with which the update code reads mappings and builds those that
 * hold a status alone.
 */
#include "features/maintenance/FirmwareMapping.h"

namespace FirmwareMapping::Attr
{
const Attribute Source("Source", "Source", AttributeType::String);
const Attribute Package("Package", "Package", AttributeType::StringVector);
const Attribute Destination("Destination", "Destination", AttributeType::String);
const Attribute Status("Status", "Status", AttributeType::UInt64);
} // namespace FirmwareMapping::Attr
