/*
 * Chooses the log address from the drive's product and firmware revision, then sets up a read of
 * fixed length. The constructor stores that length as the first read, and GetLogSize gives the
 * same value back, so no header is consulted and the segment list is left as it came.
 */
#include "features/diagnostics/EventLog_ATA.h"

#include <string>

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "features/diagnostics/LogAddressRule.h"
#include "products/Products.h"

namespace ReadLog
{

namespace
{

using Rule = LogAddressRule;

const std::string* const KastrinFamily[] = {&PRODUCTS::Kastrin, &PRODUCTS::Kastrin_Pelunai};
const std::string* const BelvornFamily[] = {&PRODUCTS::Belvorn};
const std::string* const PolvaryFamily[] = {&PRODUCTS::Polvary};
const std::string* const LaterFamilies[] = {&PRODUCTS::Kastrin_HD, &PRODUCTS::Kastrin_M2, &PRODUCTS::DrisdelSE_L95,
                                            &PRODUCTS::Drisdel_10, &PRODUCTS::Drisdel_3};

// The bounds differ in kind: AtMost "0360" takes in 0360 itself, while Below "0268" leaves 0268
// out. DefaultAddress goes in beside the table for devices no row covers.
const Rule Rules[] = {
    {Rule::Product::Equals, KastrinFamily, Rule::Revision::AtMost, "0360", 0xD1},
    {Rule::Product::ContainsNoCase, BelvornFamily, Rule::Revision::Below, "0268", 0xD1},
    {Rule::Product::Equals, PolvaryFamily, Rule::Revision::Any, "", 0xD1},
    {Rule::Product::Equals, LaterFamilies, Rule::Revision::AtLeast, "0014", 0xB9},
};

} // namespace

uint8_t EventLog_ATA::ChooseAddress(const DeviceManagement::Device* device)
{
    return LogAddressRule::Choose(device, Rules, DefaultAddress);
}

EventLog_ATA::EventLog_ATA(DeviceManagement::Device* boundDevice) : EventLog(boundDevice)
{
    firstReadLength = Bytes;
    // With 512-byte sectors the 6684672 bytes are 13056 sectors, which makes 102 commands of 128.
    sectorsPerCommand = 128;
    logAddress = ChooseAddress(boundDevice);
    Logger::Log("EventLog_ATA", __LINE__, "EventLog_ATA", LogInfo, "Log Page = 0x" + ToHexString(logAddress, 2));
}

EventLog_ATA::~EventLog_ATA() = default;

uint64_t EventLog_ATA::GetLogSize(const uint8_t*, uint32_t, std::vector<uint32_t>&)
{
    return firstReadLength;
}

} // namespace ReadLog
