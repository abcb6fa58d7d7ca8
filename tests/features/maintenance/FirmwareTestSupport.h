#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "FirmwarePattern.h"
#include "core/Attribute.h"
#include "core/ModuleFileAuthentication.h"
#include "devicemanagement/DevAttr.h"
#include "features/maintenance/SendFirmware.h"
#include "support/IdentifyPages.h"
#include "support/SealModule.h"
#include "support/SimAtaDrive.h"
#include "support/SimNvmeDrive.h"
#include "support/SimScsiDrive.h"
#include "support/TestAdapter.h"
#include "support/TempDirectory.h"
#include "support/TestDrive.h"

namespace FirmwareTest
{

namespace DevAttr = DeviceManagement::DevAttr;
using QuillonTest::SimCommand;

template <class Value>
void SetAttribute(DeviceManagement::Device& device, const Attribute& key, Value value)
{
    device.GetAttributes()->Add(new Attribute(key, value));
}

// The built, unsealed stand-in module of a variant ("fw_update20", ...).
inline std::string BuiltModule(const std::string& variant)
{
    return std::string(QUILLON_FW_MODULES) + "/lib" + variant + ".so";
}

// A private module folder (mode 0755) under the test key; removed with the object.
class ModuleFolder
{
public:
    ModuleFolder() : previousKey_(GetModuleKey()), root_(scratch_.Path())
    {
        chmod(root_.c_str(), 0755);
        folder_ = root_ + "/FirmwareModules";
        std::filesystem::create_directory(folder_);
        chmod(folder_.c_str(), 0755);
        SetModuleKey(TestModuleKey());
    }
    ~ModuleFolder()
    {
        SetModuleKey(previousKey_);
    }
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;

    // Seals the variant into the folder under `name` (the variant's own name by default).
    std::string AddSealed(const std::string& variant, std::string name = "")
    {
        const std::string path = folder_ + "/" + (name.empty() ? variant + ".so" : name);
        EXPECT_TRUE(SealModuleFileTo(BuiltModule(variant), path, TestModuleKey())) << variant;
        return path;
    }
    std::string AddUnsealed(const std::string& variant)
    {
        const std::string path = folder_ + "/" + variant + ".so";
        std::filesystem::copy_file(BuiltModule(variant), path, std::filesystem::copy_options::overwrite_existing);
        chmod(path.c_str(), 0644);
        return path;
    }
    const std::string& Path() const { return folder_; }
    const std::string& Root() const { return root_; }

private:
    ModuleKey previousKey_;
    TempDirectory scratch_;
    std::string root_;
    std::string folder_;
};

// Flips one byte of a file in place.
inline void FlipByte(const std::string& path, uint64_t offset)
{
    FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, static_cast<long>(offset), SEEK_SET);
    const int value = std::fgetc(file);
    std::fseek(file, static_cast<long>(offset), SEEK_SET);
    std::fputc(value ^ 0x01, file);
    std::fclose(file);
}

// A parent adapter whose reset answers as told.
class TestAdapter : public QuillonTest::TestAdapter
{
public:
    TestAdapter() : QuillonTest::TestAdapter("firmware-test") {}
    int32_t ResetAdapter() override
    {
        QuillonTest::TestAdapter::ResetAdapter();
        return resetResult;
    }
    Device* Clone() const override { return new TestAdapter(); }

    int32_t resetResult = 0;
};

using Protocol = QuillonTest::DriveProtocol;

// Every command a drive and every copy of it received, in order.
using Journal = std::shared_ptr<std::vector<SimCommand>>;

// A maker's drive as the scan leaves it, on a simulated drive of its protocol whose firmware
// revision the re-identification reads back ("VR100001" unless a test changes the page). The
// journal sees the commands sent to the drive's clones too.
class FwDrive : public QuillonTest::TestDrive
{
public:
    explicit FwDrive(Protocol protocol = Protocol::Ata)
        : QuillonTest::TestDrive(protocol), journal(std::make_shared<std::vector<SimCommand>>())
    {
        QuillonTest::SimulatedDrive* sim = Sim();
        if (protocol == Protocol::Ata)
        {
            ata->SetIdentify(QuillonTest::IdentifyPages::SataSsd().FirmwareRevision(Revision).Bytes());
            SetAttribute(*this, DevAttr::DownloadMicrocodePossible, true);
        }
        else if (protocol == Protocol::Nvme)
        {
            nvme->SetIdentifyController(QuillonTest::IdentifyPages::NvmeController("VEXEL VXN4 4TB", "VN2406000412",
                                                                                   Revision));
            nvme->SetIdentifyNamespace(1, QuillonTest::IdentifyPages::NvmeNamespace());
            SetAttribute(*this, DevAttr::NamespaceId, uint32_t{1});
        }
        Journal shared = journal;
        sim->SetWatcher([shared](QuillonTest::SimulatedDrive& drive, const SimCommand& command) {
            shared->push_back(command);
            timeouts.push_back(drive.GetTimeout());
        });
        SetAttribute(*this, DevAttr::Vexel, true);
        SetAttribute(*this, DevAttr::SectorSize, uint32_t{512});
        SetAttribute(*this, DevAttr::SerialNumber, std::string("VXSIM0001"));
        SetDeviceKind(DeviceManagement::DeviceKind::Drive);
        SetParent(&adapter);
        // The revision as re-identification will read it.
        std::unique_ptr<Device> probe(Clone());
        probe->Identify();
        SetAttribute(*this, DevAttr::Firmware, probe->GetStringAttribute(DevAttr::Firmware));
        journal->clear();
        timeouts.clear();
    }

    // Commands in the journal with this opcode (ATA command, SCSI operation code, NVMe opcode).
    std::vector<SimCommand> Sent(uint8_t opcode) const
    {
        std::vector<SimCommand> found;
        for (const SimCommand& command : *journal)
        {
            if (command.Opcode() == opcode)
                found.push_back(command);
        }
        return found;
    }
    std::vector<uint8_t> Opcodes() const
    {
        std::vector<uint8_t> codes;
        for (const SimCommand& command : *journal)
            codes.push_back(command.Opcode());
        return codes;
    }

    static constexpr const char* Revision = "VR100001";
    // The command timeout each journaled command met, in order (all drives of the test).
    static inline std::vector<int32_t> timeouts;

    TestAdapter adapter;
    Journal journal;
};

// Records the waits the download objects ask for instead of sleeping.
struct SleepRecorder
{
    SleepRecorder()
    {
        waits().clear();
        SendFirmware::SetSleepFunction(&Record);
    }
    ~SleepRecorder() { SendFirmware::SetSleepFunction(nullptr); }
    static std::vector<int32_t>& waits()
    {
        static std::vector<int32_t> list;
        return list;
    }
    static void Record(int32_t seconds) { waits().push_back(seconds); }
};

// The data a series of ATA DOWNLOAD MICROCODE segments put together, by their block offsets.
inline std::vector<uint8_t> Assemble(const std::vector<SimCommand>& segments)
{
    std::vector<uint8_t> image;
    for (const SimCommand& segment : segments)
    {
        const auto current = segment.Current();
        const uint32_t offset = current.LbaMid | (current.LbaHigh << 8) | ((current.Device & 0x0Fu) << 16);
        const size_t start = static_cast<size_t>(offset) * 512;
        if (image.size() < start + segment.dataOut.size())
            image.resize(start + segment.dataOut.size());
        std::copy(segment.dataOut.begin(), segment.dataOut.end(), image.begin() + static_cast<long>(start));
    }
    return image;
}

} // namespace FirmwareTest
