#pragma once

#include <string>
#include <vector>

class AttributeCollection;
class ProductRuleTable;

namespace XmlMessaging
{
class Message;
}

// Product detection: decides from a device's ModelNumber, SerialNumber and Firmware (and its
// TCGSupported and RAID flags) whether the drive is one of the maker's, and which family,
// marketing text, OEM variant, configuration id, LSI flag, protocol and capability flags it has.
//
// Device identification runs detection twice for a drive (first on what the system step
// gathered, then on the full identify data) and merges each result into the device with
// AttributeCollection::AddCopies. Each run is complete on its own: before it returns,
// DetectProduct removes from the device the rule attributes (Vexel, Product, MarketingString,
// OEM, ConfigID, LSI, ProductProtocol) that an earlier run left there and this run does not
// give, so a device never carries the Product of one rule and the OEM of another. The family
// flags DigitalFenceSupported and RemoteSecureEraseSupported are also written by ATA
// identification from the drive's identify data; they are removed only when the Product the
// device carried before this run is a family that gets them (Voltrane, Zandrel,
// ZandrelRefresh) and this run does not give them.

// Stores a new collection in the slot (the caller owns it and deletes it; a collection the slot
// already holds is deleted first) and fills it with the detected attributes. May remove
// attributes from the device as described above and, for a RAID device, Product and
// MarketingString.
void DetectProduct(AttributeCollection*& result, AttributeCollection& device);
// The same with another rule table in place of the built-in one.
void DetectProduct(AttributeCollection*& result, AttributeCollection& device,
                   const ProductRuleTable& table);

// The detection steps on a given result: the rule table, the serial-number family rule, the
// Opal suffix and capability flags, the Orrisk serial-length check, the maker-name fallback and
// the RAID clean-up (which also removes Product and MarketingString from the device).
void DetectProductAttributes(AttributeCollection& result, AttributeCollection& device);
void DetectProductAttributes(AttributeCollection& result, AttributeCollection& device,
                             const ProductRuleTable& table);

// The family rule of older drives: an 18-character serial number carries a family code at
// characters 2-3 and a variant letter at character 15.
void DetectLegacyProduct(AttributeCollection& result, const AttributeCollection& device);

// The built-in model-number rule table: appends the first matching row's attributes to the
// result; nothing when no row matches. Never changes the device.
void ProductTable(const AttributeCollection& device, AttributeCollection& result);

// The message-interface description of product detection: appends "Product Detection" to the
// method names and a "Product Detection" Subject to the message.
void DescribeProductDetection(XmlMessaging::Message& message, std::vector<std::string>& methodNames);
