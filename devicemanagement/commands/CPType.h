#pragma once

#include <string>

// The command-path type texts. A path's type decides which command set its device gets and is
// shown as the drive's command path.
namespace DeviceManagement::CPType
{

inline const std::string None{"None"};
inline const std::string ATA{"ATA"};
inline const std::string NVME{"NVMe"};
inline const std::string SCSI{"SCSI"};
inline const std::string SMART{"SMART"};
inline const std::string Tarn{"Tarn"};
inline const std::string TCP{"TCP"};
inline const std::string MMIO{"MMIO"};
inline const std::string Wuj_IOPT{"Wuj_IOPT"};

} // namespace DeviceManagement::CPType
