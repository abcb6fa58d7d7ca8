#pragma once

#include "features/maintenance/SendSetMaxAddress.h"

// The ATA maximum: SET ACCESSIBLE MAX ADDRESS EXT where the drive has the accessible max address
// feature set; otherwise SET MAX ADDRESS EXT, with the 28-bit SET MAX ADDRESS as fallback, each
// directly after its READ NATIVE MAX ADDRESS as the standard requires. The 28-bit command is
// sent only when the maximum fits its 28 bits: a persistent maximum cut to its low bits would be
// a wrong capacity on a drive whose data is already gone. It goes out only after the drive
// itself refused the 48-bit command: any other failure, a unit attention that may stand for a
// reset among them, ends the operation with its failure.
class SendSetMaxAddress_ATA : public SendSetMaxAddress
{
public:
    SendSetMaxAddress_ATA(DeviceManagement::Device* device, uint64_t maximum, FeatureCallbacks* featureCallbacks);
    ~SendSetMaxAddress_ATA() override;

    bool SetMaxAddress() override;
    bool SetAccessibleMaxAddressExt();
    bool SetMaxAddressCommand(bool lba48);

    static constexpr uint64_t Lba28Limit = 0x0FFFFFFF;

private:
    bool Decide(int32_t result);

    // What the last SET MAX ADDRESS EXT returned.
    int32_t lba48Result_ = 0;
};
