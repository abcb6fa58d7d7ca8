#pragma once

#include <string>

// The command-set type names: the key under which a device keeps each of its command sets. Not
// the command-path type (CPType): the NVMe path's type is "NVMe", its command set's is "NVME".
// Classes exist for ATA, SCSI, NVME and Tarn; the other names are reserved.
namespace DeviceManagement::CSType
{

inline const std::string ATA{"ATA"};
inline const std::string SCSI{"SCSI"};
inline const std::string NVME{"NVME"};
inline const std::string SMARTPT{"SMARTPT"};
inline const std::string TCG{"TCG"};
inline const std::string Tarn{"Tarn"};
inline const std::string MMIO{"MMIO"};
inline const std::string Xov{"Xov"};
inline const std::string TCP{"TCP"};
inline const std::string Wuj{"Wuj"};

} // namespace DeviceManagement::CSType
