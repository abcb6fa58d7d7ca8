#pragma once

#include <cstdint>
#include <initializer_list>

#include "cli/EligibilityCheck.h"
#include "cli/Function.h"

class Attribute;

// One "set feature" request that changes one drive setting: NVMe Set Features when the device has
// an "NVME" command set (it wins when both are present), else ATA SET FEATURES through its "ATA"
// command set. The base of a family of small classes, each fixing the identifier and the values of
// one setting and adding its own checks; nobody builds the plain base.
//
//   field        NVMe                         ATA
//   featureId    FID, cdw10 7:0 (Save clear)  Features (the sub-command)
//   value        cdw11                        Count = bits 7:0
//   value2       cdw12                        LBA = bits 27:0 (Device = 40h | bits 27:24)
//   NSID         the drive's namespace (0 for a feature of the whole controller)
//
// Users build a subclass, run Execute only at status 1 and report the status afterwards.
class SetFeature : public Function
{
public:
    // Stores the fields and runs SetFeature::Initialize; a subclass then sets what is its own and
    // runs its own Initialize, which acts only while the status is still 1.
    SetFeature(DeviceManagement::Device* boundDevice, uint8_t featureId, uint32_t value, uint32_t value2,
               FeatureCallbacks* featureCallbacks);
    ~SetFeature() override;

    // One command; status 0 (state 0) and true on success, 4 (no connection) or 108 (the command
    // failed; the underlying code is only logged) with state 1 and false otherwise. A device with
    // neither command set gets 118. The fields are read when it runs, not when it was made.
    bool Execute() override;
    // In this order: 4 no connection (for an NVMe device the adapter may answer for it), 97 RAID
    // volume, 45 not the maker's drive, 118 neither "ATA" nor "NVME", 189 device fault, 253 error
    // string; else 1.
    void Initialize() override;

    uint8_t GetFeatureId() const { return featureId; }
    uint32_t GetValue() const { return value; }
    uint32_t GetValue2() const { return value2; }

    // The namespace the NVMe command addresses: the device's NamespaceId (first 4 bytes,
    // little-endian), FFFFFFFFh when it has none.
    static uint32_t NamespaceOf(const DeviceManagement::Device* device);
    // Bytes of the ATA scratch buffer: a whole logical sector, never less than 512. The builder
    // moves one 512-byte block into it where a non-data command has to be sent as a DMA read.
    static uint32_t ScratchBytes(const DeviceManagement::Device* device);

protected:
    // The device answers its test, or for an NVMe device its adapter does.
    bool TestConnection() const;
    // True when the attribute exists and carries a value (a deferred one always does).
    static bool HasAttributeValue(const DeviceManagement::Device* device, const Attribute& key);
    // After a change the drive is identified again and the flag must show the requested state:
    // set for an enable, present and clear for a disable. Identification always writes the flag,
    // so a missing one means the re-identify failed and the change is unconfirmed (108, state 1,
    // false) either way.
    bool ConfirmFlag(const Attribute& flag, bool wanted);

    // An option's own checks after the base ones, asked only while the status is still 1: the
    // first row that fails sets its status. False when an earlier check had already failed, so
    // the caller adds nothing more.
    bool RunOptionChecksWhenReady(std::initializer_list<EligibilityCheck> rows);
    // RunOptionChecksWhenReady, then "Initialized with status: N." under `source` at the caller's
    // line when the checks were asked.
    void InitializeWithOptionChecks(const char* source, std::initializer_list<EligibilityCheck> rows,
                       int32_t line = __builtin_LINE());
    // The own checks the options share, each failing with 118.
    EligibilityCheck NeedsAtaCommandSet() const;
    EligibilityCheck NeedsNvmeCommandSet() const;
    EligibilityCheck NeedsNvmeProductLine() const;
    // "DW11 = <value>" (and "DW12 = <value2>" with `withValue2`) under `source`, as the NVMe
    // options log what they were built with.
    void LogDwords(const char* source, bool withValue2 = false,
                   int32_t line = __builtin_LINE()) const;

    uint8_t featureId = 0;
    uint32_t value = 0;
    uint32_t value2 = 0;
    // A feature of the whole controller (not of a namespace) goes out with NSID 0: a controller
    // refuses it under a namespace's NSID (Feature Identifier Not Namespace Specific).
    bool controllerFeature = false;
};
