#pragma once

#include <string>

#include <boost/property_tree/ptree_fwd.hpp>

class TextTable;

namespace DeviceManagement
{

class Device;

// What drives and Tarn devices show and export alike; each class adds its own fields around them.

// Index, Model, Serial, Firmware and Device Path as a header and one data row; with
// ScanPartitions the path and identity as subheadings, then the partition rows, then an "Index"
// header. The caller owns it.
TextTable* MakeStorageInformationTable(const Device& device);

// The node's identity, driver, adapter and feature fields, "model" to "df_supported".
void WriteStorageIdentityFields(const Device& device, boost::property_tree::ptree& node);

// "index", "raid_member_count" (as given), then size and address fields up to "path_id".
void WriteStorageLocationFields(const Device& device, boost::property_tree::ptree& node,
                                const std::string& raidMemberCount);

} // namespace DeviceManagement
