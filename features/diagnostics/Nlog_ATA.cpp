/*
 * Describes how the Nlog is read from a SATA drive: the constructor picks the address from a rule
 * table and asks for one page, the length comes from that page, and the image is compacted after
 * the full read.
 */
#include "features/diagnostics/Nlog_ATA.h"

#include <string>

#include "features/diagnostics/CompactNlogImage.h"
#include "features/diagnostics/LogAddressRule.h"
#include "products/Products.h"

namespace ReadLog
{

namespace
{

using Rule = LogAddressRule;

const std::string* const BelvornFamily[] = {&PRODUCTS::Belvorn};
const std::string* const KastrinFamily[] = {&PRODUCTS::Kastrin, &PRODUCTS::Kastrin_Pelunai};
const std::string* const LaterFamilies[] = {&PRODUCTS::Kastrin_HD, &PRODUCTS::Kastrin_M2, &PRODUCTS::DrisdelSE_L95,
                                            &PRODUCTS::Drisdel_10, &PRODUCTS::Drisdel_3};

// A Belvorn product at "0253" gets D1h, while at "0254" no row fits and the default DFh holds. The
// later families move to BAh from "0014" on.
const Rule Rules[] = {
    {Rule::Product::ContainsNoCase, BelvornFamily, Rule::Revision::Below, "0254", 0xD1},
    {Rule::Product::Equals, KastrinFamily, Rule::Revision::Below, "0311", 0xD1},
    {Rule::Product::Equals, LaterFamilies, Rule::Revision::AtLeast, "0014", 0xBA},
};

} // namespace

uint8_t Nlog_ATA::ChooseAddress(const DeviceManagement::Device* device)
{
    return LogAddressRule::Choose(device, Rules, DefaultAddress);
}

Nlog_ATA::Nlog_ATA(DeviceManagement::Device* boundDevice) : Nlog(boundDevice)
{
    logAddress = ChooseAddress(boundDevice);
    firstReadLength = PageBytes;
}

Nlog_ATA::~Nlog_ATA() = default;

uint64_t Nlog_ATA::GetLogSize(const uint8_t* first, uint32_t firstLength, std::vector<uint32_t>&)
{
    // Gives 0 if the first read is shorter than 12 bytes; the segment list is left alone.
    return ReadUInt32(first, firstLength, 8);
}

void Nlog_ATA::PostProcess(uint8_t*& buffer, uint32_t& length)
{
    CompactNlogImage(buffer, length);
}

} // namespace ReadLog
