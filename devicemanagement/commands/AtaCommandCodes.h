/*
 * Names the values that go into the registers of an AtaTaskfile: opcodes for Command, sub-commands
 * for Features, and the LBA or Count values that some commands check as well. Sub-commands stand
 * right after their opcode, so a name's place in the list tells which command it belongs to. The
 * type of a sub-command tells its width: uint8_t fits one register, uint16_t belongs to a 48-bit
 * command and is split over the current and the previous taskfile. The same number occurs under
 * several names, so a constant is only right in the register it is meant for.
 */
#pragma once

#include <cstdint>

// ATA command codes and the sub-command codes written into Features, in the alphabetical order of
// the ATA command set. Some codes have no builder; they are kept so the set reads like the
// command set itself.
namespace DeviceManagement::AtaCommandCodes
{

inline constexpr uint8_t AccessibleMaxAddressConfiguration = 0x78;
// Equals the Features an AtaTaskfile starts with, so a command whose Features were left unset only
// reads the maximum and changes nothing.
inline constexpr uint16_t GetNativeMaxAddressExt = 0x0000;
inline constexpr uint16_t SetAccessibleMaxAddressExt = 0x0001;
inline constexpr uint16_t FreezeAccessibleMaxAddressExt = 0x0002;
inline constexpr uint8_t CfaEraseSectors = 0xC0;
inline constexpr uint8_t CfaRequestExtendedErrorCode = 0x03;
inline constexpr uint8_t CfaTranslateSector = 0x87;
inline constexpr uint8_t CfaWriteMultipleWithoutErase = 0xCD;
inline constexpr uint8_t CfaWriteSectorsWithoutErase = 0x38;
inline constexpr uint8_t CheckMediaCardType = 0xD1;
inline constexpr uint8_t CheckPowerMode = 0xE5;
inline constexpr uint8_t ConfigureStream = 0x51;
inline constexpr uint8_t DataSetManagement = 0x06;
// A flag in bit 0 of Features rather than one number out of a list.
inline constexpr uint8_t DataSetManagementTrim = 0x01;
inline constexpr uint8_t DeviceConfigurationOverlay = 0xB1;
// These sub-commands share numbers with opcodes: C0h is also CfaEraseSectors, C4h ReadMultiple and
// C5h WriteMultiple. They belong in Features under opcode B1h; placed in Command they would start
// an entirely different operation.
inline constexpr uint8_t DcoRestore = 0xC0;
inline constexpr uint8_t DcoFreezeLock = 0xC1;
inline constexpr uint8_t DcoIdentify = 0xC2;
inline constexpr uint8_t DcoSet = 0xC3;
inline constexpr uint8_t DcoIdentifyDma = 0xC4;
inline constexpr uint8_t DcoSetDma = 0xC5;
inline constexpr uint8_t DeviceReset = 0x08;
inline constexpr uint8_t DownloadMicrocode = 0x92;
inline constexpr uint8_t DownloadMicrocodeDma = 0x93;
inline constexpr uint8_t ExecuteDeviceDiagnostic = 0x90;
inline constexpr uint8_t FlushCache = 0xE7;
inline constexpr uint8_t FlushCacheExt = 0xEA;
inline constexpr uint8_t IdentifyDevice = 0xEC;
inline constexpr uint8_t IdentifyPacketDevice = 0xA1;
inline constexpr uint8_t Idle = 0xE3;
inline constexpr uint8_t IdleImmediate = 0xE1;
inline constexpr uint8_t InitializeDeviceParameters = 0x91;
// Also the value an AtaTaskfile starts with in Command, so a taskfile whose opcode was never set
// carries NOP, which a device answers with an abort.
inline constexpr uint8_t Nop = 0x00;
inline constexpr uint8_t Packet = 0xA0;
inline constexpr uint8_t ReadBuffer = 0xE4;
inline constexpr uint8_t ReadBufferDma = 0xE9;
inline constexpr uint8_t ReadDma = 0xC8;
inline constexpr uint8_t ReadDmaExt = 0x25;
// For this command and WriteFpdmaQueued, Features carries the sector count and Count the queue
// tag, so neither has a sub-command there.
inline constexpr uint8_t ReadFpdmaQueued = 0x60;
inline constexpr uint8_t ReadLogDmaExt = 0x47;
inline constexpr uint8_t ReadLogExt = 0x2F;
inline constexpr uint8_t ReadMultiple = 0xC4;
inline constexpr uint8_t ReadMultipleExt = 0x29;
inline constexpr uint8_t ReadNativeMaxAddress = 0xF8;
inline constexpr uint8_t ReadNativeMaxAddressExt = 0x27;
inline constexpr uint8_t ReadSectors = 0x20;
inline constexpr uint8_t ReadSectorsExt = 0x24;
inline constexpr uint8_t ReadStreamDmaExt = 0x2A;
inline constexpr uint8_t ReadStreamExt = 0x2B;
inline constexpr uint8_t ReadVerifySectors = 0x40;
inline constexpr uint8_t ReadVerifySectorsExt = 0x42;
inline constexpr uint8_t Recalibrate = 0x10;
inline constexpr uint8_t RequestSenseDataExt = 0x0B;
inline constexpr uint8_t SanitizeDevice = 0xB4;
// Zero is also the default of Features, so a SANITIZE with Features left unset asks for the status
// and erases nothing.
inline constexpr uint16_t SanitizeStatusExt = 0x0000;
inline constexpr uint16_t CryptoScrambleExt = 0x0011;
inline constexpr uint16_t BlockEraseExt = 0x0012;
// As a 16-bit value, 0014h goes out as 14h in Features of the current taskfile and 00h in Features
// of the previous one.
inline constexpr uint16_t OverwriteExt = 0x0014;
inline constexpr uint16_t SanitizeFreezeLockExt = 0x0020;
inline constexpr uint16_t SanitizeAntifreezeLockExt = 0x0040;
inline constexpr uint8_t SecurityDisablePassword = 0xF6;
// Has to be sent directly before SecurityEraseUnit; the device aborts the erase otherwise.
inline constexpr uint8_t SecurityErasePrepare = 0xF3;
inline constexpr uint8_t SecurityEraseUnit = 0xF4;
inline constexpr uint8_t SecurityFreezeLock = 0xF5;
inline constexpr uint8_t SecuritySetPassword = 0xF1;
inline constexpr uint8_t SecurityUnlock = 0xF2;
inline constexpr uint8_t Seek = 0x70;
inline constexpr uint8_t SetDateTimeExt = 0x77;
inline constexpr uint8_t SetFeatures = 0xEF;
// Must directly follow ReadNativeMaxAddress to set the address. The codes 01h to 06h below go into
// Features of this same opcode and select the other functions.
inline constexpr uint8_t SetMaxAddress = 0xF9;
inline constexpr uint8_t SetMaxSetPassword = 0x01;
inline constexpr uint8_t SetMaxLock = 0x02;
inline constexpr uint8_t SetMaxUnlock = 0x03;
inline constexpr uint8_t SetMaxFreezeLock = 0x04;
inline constexpr uint8_t SetMaxSetPasswordDma = 0x05;
inline constexpr uint8_t SetMaxUnlockDma = 0x06;
inline constexpr uint8_t SetMaxAddressExt = 0x37;
inline constexpr uint8_t SetMultipleMode = 0xC6;
inline constexpr uint8_t Sleep = 0xE6;
inline constexpr uint8_t Smart = 0xB0;
inline constexpr uint8_t SmartReadData = 0xD0;
inline constexpr uint8_t SmartReadAttributeThresholds = 0xD1;
inline constexpr uint8_t SmartAttributeAutosave = 0xD2;
inline constexpr uint8_t SmartExecuteOfflineImmediate = 0xD4;
inline constexpr uint8_t SmartReadLog = 0xD5;
inline constexpr uint8_t SmartWriteLog = 0xD6;
inline constexpr uint8_t SmartEnableOperations = 0xD8;
inline constexpr uint8_t SmartDisableOperations = 0xD9;
// The verdict comes back in the registers, not as data: LbaMid and LbaHigh return 4Fh and C2h
// while no threshold is exceeded, F4h and 2Ch once one is.
inline constexpr uint8_t SmartReturnStatus = 0xDA;
// This and the F1h below go into Count, with SmartAttributeAutosave in Features.
inline constexpr uint8_t SmartAutosaveDisable = 0x00;
inline constexpr uint8_t SmartAutosaveEnable = 0xF1;
inline constexpr uint8_t SmartLbaMid = 0x4F;  // the SMART signature in LBA 15:8
inline constexpr uint8_t SmartLbaHigh = 0xC2; // and in LBA 23:16
inline constexpr uint8_t Standby = 0xE2;
inline constexpr uint8_t StandbyImmediate = 0xE0;
inline constexpr uint8_t TrustedNonData = 0x5B;
inline constexpr uint8_t TrustedReceive = 0x5C;
inline constexpr uint8_t TrustedReceiveDma = 0x5D;
inline constexpr uint8_t TrustedSend = 0x5E;
inline constexpr uint8_t TrustedSendDma = 0x5F;
inline constexpr uint8_t WriteBuffer = 0xE8;
inline constexpr uint8_t WriteBufferDma = 0xEB;
inline constexpr uint8_t WriteDma = 0xCA;
inline constexpr uint8_t WriteDmaExt = 0x35;
inline constexpr uint8_t WriteDmaFuaExt = 0x3D;
inline constexpr uint8_t WriteFpdmaQueued = 0x61;
inline constexpr uint8_t WriteLogDmaExt = 0x57;
inline constexpr uint8_t WriteLogExt = 0x3F;
inline constexpr uint8_t WriteMultiple = 0xC5;
inline constexpr uint8_t WriteMultipleExt = 0x39;
inline constexpr uint8_t WriteMultipleFuaExt = 0xCE;
inline constexpr uint8_t WriteSectors = 0x30;
inline constexpr uint8_t WriteSectorsExt = 0x34;
inline constexpr uint8_t WriteStreamDmaExt = 0x3A;
inline constexpr uint8_t WriteStreamExt = 0x3B;
inline constexpr uint8_t WriteUncorrectableExt = 0x45;

// Vendor-specific codes (80h-8Fh).
inline constexpr uint8_t VendorReadDmaExt = 0x82;
inline constexpr uint8_t VendorReadDma = 0x83;
inline constexpr uint8_t VendorDataSetManagement28 = 0x84;
inline constexpr uint8_t VendorReadFeature = 0x01; // Features of the two vendor reads

// The LBA 31:0 signatures each SANITIZE sub-command requires (LBA 47:32 for OVERWRITE).
inline constexpr uint32_t SanitizeCryptoSignature = 0x43727970;   // "Cryp"
// Split by LBA bits, 426B4572h puts 72h in LbaLow, 45h in LbaMid and 6Bh in LbaHigh of the current
// taskfile, and 42h in LbaLow of the previous one.
inline constexpr uint32_t SanitizeBlockEraseSignature = 0x426B4572; // "BkEr"
// Lies wholly in the previous taskfile: 57h in LbaMid and 4Fh in LbaHigh. LBA 31:0 stays free for
// the overwrite pattern.
inline constexpr uint16_t SanitizeOverwriteSignature = 0x4F57;      // "OW"
inline constexpr uint32_t SanitizeFreezeSignature = 0x46724C6B;     // "FrLk"
inline constexpr uint32_t SanitizeAntifreezeSignature = 0x416E7469; // "Anti"

} // namespace DeviceManagement::AtaCommandCodes
