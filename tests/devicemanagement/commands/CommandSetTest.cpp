/*
 * Checks what the command sets have in common, using simulated drives that log the commands they
 * receive. The cases cover choosing a set from a path type, the checks made before a send, the XML
 * record of sent commands, and cloning a set onto another device. A set keeps bare pointers to its
 * attributes and path, so each test declares both before the set and they outlive it. A recording
 * set fills the last object of its list and then appends an empty one, so a recorded list ends
 * with an object that has no properties.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CommandSetTestSupport.h"
#include "support/SimAtaDrive.h"
#include "support/SimNvmeDrive.h"
#include "support/SimScsiDrive.h"
#include "core/Status.h"
#include "core/XmlList.h"
#include "core/XmlObject.h"
#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandSet.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"
#include "devicemanagement/commands/CommandSet_Tarn.h"
#include "devicemanagement/commands/ProtocolFlags.h"

using namespace DeviceManagement;
using namespace QuillonTest;

namespace
{

// A path that only carries a type, for the factory.
class TypedPath : public CommandPath
{
public:
    explicit TypedPath(const std::string& type) { SetType(type); }
};

TEST(CommandSetFactory, ChoosesTheSetByThePathType)
{
    struct Case
    {
        std::string pathType;
        std::string setType; // "" for no set
    };
    // CPType::NVME yields a set but the literal "NVME" does not, so a path's type string and its
    // set's type string are not interchangeable. The "ata" row shows that case matters. TCP and
    // MMIO paths get no set, although CSType has names for both.
    const Case cases[] = {
        {CPType::ATA, "ATA"},   {CPType::NVME, "NVME"}, {CPType::SCSI, "SCSI"}, {CPType::Tarn, "Tarn"},
        {CPType::None, ""},     {CPType::SMART, ""},    {CPType::TCP, ""},      {CPType::MMIO, ""},
        {CPType::Wuj_IOPT, ""}, {"NVME", ""},           {"ata", ""},
    };
    AttributeCollection attributes;
    for (const Case& c : cases)
    {
        TypedPath path(c.pathType);
        std::unique_ptr<CommandSet> set(CommandSet::Create(&attributes, &path));
        if (c.setType.empty())
        {
            EXPECT_EQ(set, nullptr) << c.pathType;
            continue;
        }
        // ASSERT rather than EXPECT, because the lines below dereference the set.
        ASSERT_NE(set, nullptr) << c.pathType;
        EXPECT_EQ(set->GetType(), c.setType);
        EXPECT_EQ(set->GetCommandPath(), &path);
        EXPECT_EQ(set->GetAttributes(), &attributes);
    }
}

TEST(CommandSetFactory, RefusesMissingArguments)
{
    AttributeCollection attributes;
    TypedPath path(CPType::ATA);
    EXPECT_EQ(CommandSet::Create(nullptr, &path), nullptr);
    EXPECT_EQ(CommandSet::Create(&attributes, nullptr), nullptr);
}

TEST(CommandSetFactory, TypeNamesAreTheTenSetNames)
{
    const std::vector<std::string> names = {CSType::ATA, CSType::SCSI, CSType::NVME, CSType::SMARTPT, CSType::TCG,
                                            CSType::Tarn, CSType::MMIO, CSType::Xov,  CSType::TCP,     CSType::Wuj};
    // A recording stores the set's type string in its CommandSet property, so a changed spelling
    // would also change recorded output.
    EXPECT_EQ(names, (std::vector<std::string>{"ATA", "SCSI", "NVME", "SMARTPT", "TCG", "Tarn", "MMIO", "Xov", "TCP",
                                               "Wuj"}));
}

// ---- The common send ----

class CommandSetSend : public ::testing::Test
{
protected:
    void SetUp() override { SetSectorSize(attributes, 512); }

    // Calls SendCommand directly instead of a builder, so a test can pair a block count and block
    // size with a buffer that does not match them. The registers are a plain READ DMA (C8h). Count
    // holds only the low eight bits of blocks, while the transfer length comes from the separate
    // blocks and blockSize arguments.
    int32_t Send(uint8_t flags, DataBuffer buffer, uint32_t blocks, uint32_t blockSize)
    {
        AtaTaskfile current;
        current.Command = 0xC8;
        current.Count = static_cast<uint8_t>(blocks);
        current.Device = 0x40;
        AtaTaskfile previous;
        return set.SendCommand(&current, 8, &previous, 8, flags, buffer, blocks, blockSize);
    }

    AttributeCollection attributes;
    SimAtaDrive drive;
    // Must stay below the two members whose addresses it takes: members are built in declaration
    // order and destroyed in reverse.
    CommandSet_ATA set{&attributes, &drive};
};

TEST_F(CommandSetSend, HandsThePathExactlyTheBytesTheCommandMoves)
{
    // Eight blocks of 512 need 4096 of the 8192 bytes. The EEh fill shows where the drive stopped:
    // byte 4095 is overwritten with 0, byte 4096 keeps EEh.
    std::vector<uint8_t> buffer(8192, 0xEE);
    EXPECT_EQ(Send(ProtocolFlags::DataIn | ProtocolFlags::Dma, DataBuffer(buffer), 8, 512), 0);
    ASSERT_EQ(drive.CommandCount(), 1u);
    EXPECT_EQ(drive.Last().dataLength, 4096u);
    // The drive filled what it moved and nothing beyond.
    EXPECT_EQ(buffer[4095], 0);
    EXPECT_EQ(buffer[4096], 0xEE);
}

TEST_F(CommandSetSend, RefusesABufferShorterThanTheTransferBeforeSending)
{
    struct Case
    {
        const char* name;
        DataBuffer buffer;
        uint32_t blocks;
        uint32_t blockSize;
    };
    std::vector<uint8_t> small(512);
    // Two blocks of 512 need 1024 bytes and the buffer has 512. The last row works out to 1 x 0 =
    // 0 bytes, which would fit in it, yet a data command with an unknown block size is refused as
    // well. A null pointer counts as no buffer whatever length comes with it.
    const Case cases[] = {
        {"one block short", DataBuffer(small), 2, 512},
        {"no buffer at all", DataBuffer(), 1, 512},
        {"null data with a length", DataBuffer(nullptr, 512), 1, 512},
        {"unknown block size", DataBuffer(small), 1, 0},
    };
    for (const Case& c : cases)
    {
        drive.ClearCommands();
        EXPECT_EQ(Send(ProtocolFlags::DataIn, c.buffer, c.blocks, c.blockSize), Status::BufferTooSmall) << c.name;
        EXPECT_EQ(drive.CommandCount(), 0u) << c.name;
    }
}

TEST_F(CommandSetSend, NonDataCommandsNeedNoBuffer)
{
    EXPECT_EQ(Send(ProtocolFlags::NonData, DataBuffer(), 0, 512), 0);
    ASSERT_EQ(drive.CommandCount(), 1u);
    EXPECT_EQ(drive.Last().dataLength, 0u);
}

TEST_F(CommandSetSend, WithoutAPathReportsNoCommunication)
{
    // The attributes and the buffer are in order here, so the null path is the only reason left
    // for the failure.
    CommandSet_ATA orphan(&attributes, nullptr);
    uint8_t sector[512] = {};
    EXPECT_EQ(orphan.ataIdentifyDevice(sector), Status::CommunicationFailed);
}

int deferredReads = 0;
Attribute DeferredSectorSize(void*)
{
    ++deferredReads;
    return Attribute(DevAttr::SectorSize, static_cast<uint32_t>(4096));
}

TEST(CommandSetSectorSize, IsReadAtEverySendAndADeferredValueIsEvaluated)
{
    AttributeCollection attributes;
    // The attribute holds a callback in place of a value, so the sector size is known only when
    // somebody reads it.
    attributes.Add(new Attribute(DevAttr::SectorSize, nullptr, &DeferredSectorSize));
    SimAtaDrive drive;
    drive.SetLogicalSectorSize(4096);
    CommandSet_ATA set(&attributes, &drive);
    std::vector<uint8_t> buffer(8192);
    // The counter lives at namespace scope and would carry over if the test ran again in the same
    // process.
    deferredReads = 0;
    EXPECT_EQ(set.ataReadDma(buffer, 0, 1), 0);
    EXPECT_EQ(set.ataReadDma(buffer, 0, 2), 0);
    // One evaluation for each send. A size cached in the constructor would give at most 1, and a
    // second lookup within a send would give more than 2.
    EXPECT_EQ(deferredReads, 2);
    EXPECT_EQ(drive.Commands()[0].dataLength, 4096u);
    EXPECT_EQ(drive.Commands()[1].dataLength, 8192u);
}

TEST(CommandSetReserved, ReservedOperationsAnswer252)
{
    AttributeCollection attributes;
    SimAtaDrive drive;
    CommandSet_ATA ata(&attributes, &drive);
    CommandSet_SCSI scsi(&attributes, &drive);
    EXPECT_EQ(ata.ReservedOperation1(), 252);
    EXPECT_EQ(ata.ReservedOperation2(), 252);
    EXPECT_EQ(scsi.ReservedOperation1(), 252);
    EXPECT_EQ(ata.ReservedStatus(), 306);
    // The answer is a fixed code that needs none of the five arguments.
    EXPECT_EQ(ata.CallPathReserved(nullptr, nullptr, nullptr, nullptr, nullptr), 21);
}

// ---- Recording ----

class CommandSetRecording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetSectorSize(attributes, 512);
        // Gives the list its open object, the one that the first recorded command fills.
        list.Objects.push_back(new XmlMessaging::Object());
    }

    AttributeCollection attributes;
    SimAtaDrive ataDrive;
    SimScsiDrive scsiDrive;
    XmlMessaging::List list;
};

TEST_F(CommandSetRecording, OffLeavesTheListAlone)
{
    CommandSet_ATA set(&attributes, &ataDrive);
    set.SetRecording(false, &list);
    uint8_t sector[512] = {};
    EXPECT_EQ(set.ataIdentifyDevice(sector), 0);
    ASSERT_EQ(list.Objects.size(), 1u);
    EXPECT_TRUE(list.Objects[0]->GetPropertyNames().empty());
}

TEST_F(CommandSetRecording, EveryCommandFillsTheOpenObjectAndOpensANewOne)
{
    CommandSet_ATA ata(&attributes, &ataDrive);
    CommandSet_SCSI scsi(&attributes, &scsiDrive);
    // Both sets write to the same list, so the objects follow the order of the calls, not the set
    // they came from.
    ata.SetRecording(true, &list);
    scsi.SetRecording(true, &list);
    std::vector<uint8_t> buffer(512, 0);
    buffer[0] = 0xAB;
    buffer[1] = 0xCD;
    EXPECT_EQ(ata.ataSmartWriteLog(buffer, 0xE0, 1), 0);
    EXPECT_EQ(scsi.scsiRead16(buffer, 0, 1, 0, false, false), 0);

    // The list starts with one open object and each of the two commands opens another: 1 + 2 = 3.
    ASSERT_EQ(list.Objects.size(), 3u);
    const XmlMessaging::Object& first = *list.Objects[0];
    EXPECT_EQ(first.GetProperty("name"), "Command");
    EXPECT_EQ(first.GetProperty("CommandSet"), "ATA");
    // Two hex digits for each register in taskfile order: Features D6, Count 01, LBA low E0, mid
    // 4F, high C2, Device 40, Command B0, Control 00.
    EXPECT_EQ(first.GetProperty("tf"), "D601E04FC240B000");
    EXPECT_EQ(first.GetProperty("tf_len"), "8");
    EXPECT_EQ(first.GetProperty("ptf"), "0000000000000000");
    EXPECT_EQ(first.GetProperty("ptf_len"), "8");
    EXPECT_EQ(first.GetProperty("direction"), "4");
    EXPECT_EQ(first.GetProperty("block_count"), "1");
    // 512 bytes at two hex digits each make 1024 characters.
    EXPECT_EQ(first.GetProperty("data").size(), 1024u);
    EXPECT_EQ(first.GetProperty("data").substr(0, 4), "ABCD");

    const XmlMessaging::Object& second = *list.Objects[1];
    EXPECT_EQ(second.GetProperty("CommandSet"), "SCSI");
    EXPECT_EQ(second.GetProperty("tf_len"), "16");
    EXPECT_EQ(second.GetProperty("ptf_len"), "32");
    EXPECT_EQ(second.GetProperty("direction"), "2");
    // Only data-out commands carry their data.
    EXPECT_EQ(second.GetProperty("data"), "");
    EXPECT_TRUE(list.Objects[2]->GetPropertyNames().empty());
}

TEST_F(CommandSetRecording, CredentialsNeverReachTheRecording)
{
    CommandSet_ATA ata(&attributes, &ataDrive);
    CommandSet_SCSI scsi(&attributes, &scsiDrive);
    ata.SetRecording(true, &list);
    scsi.SetRecording(true, &list);
    // All four commands below are data-out, the direction whose data is normally recorded. The
    // nonzero fill would show up as a run of 5A if one of them were not held back.
    std::vector<uint8_t> password(512, 0x5A);
    EXPECT_EQ(ata.ataSecuritySetPassword(password), 0);
    EXPECT_EQ(ata.ataSecurityUnlock(password), 0);
    EXPECT_EQ(ata.ataTrustedSend(password, 1, 0, 1), 0);
    EXPECT_EQ(scsi.scsiSecurityProtocolOut(password, 1, 0, false, 512, 0), 0);
    ASSERT_EQ(list.Objects.size(), 5u);
    // Stops at 4 because the fifth object is the open one and has no name yet. The commands
    // themselves are still recorded; only their data is left blank.
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(list.Objects[i]->GetProperty("name"), "Command");
        EXPECT_EQ(list.Objects[i]->GetProperty("data"), "") << i;
    }
}

TEST_F(CommandSetRecording, AListWithoutAnOpenObjectStillRecords)
{
    XmlMessaging::List empty;
    CommandSet_ATA set(&attributes, &ataDrive);
    set.SetRecording(true, &empty);
    uint8_t sector[512] = {};
    EXPECT_EQ(set.ataIdentifyDevice(sector), 0);
    // With nothing to fill, the recorder first adds an object of its own and then opens the next,
    // which makes two.
    ASSERT_EQ(empty.Objects.size(), 2u);
    EXPECT_EQ(empty.Objects[0]->GetProperty("tf"), "000100000040EC00");
}

// ---- Clones ----

TEST(CommandSetClone, BindsTheCloneToTheOtherDevice)
{
    AttributeCollection firstAttributes;
    AttributeCollection secondAttributes;
    SimAtaDrive first;
    SimAtaDrive second;
    CommandSetBinding binding;
    binding.attributes = &secondAttributes;
    binding.path = &second;

    std::vector<std::unique_ptr<CommandSet>> sets;
    sets.emplace_back(new CommandSet_ATA(&firstAttributes, &first));
    sets.emplace_back(new CommandSet_SCSI(&firstAttributes, &first));
    sets.emplace_back(new CommandSet_Tarn(&firstAttributes, &first));
    sets.emplace_back(new CommandSet_NVME(&firstAttributes, &first));
    // The clone has to take both pointers from the binding. One that kept the first device's path
    // would send its commands to the wrong drive. No command is sent here, so it does not matter
    // that all four sets sit on an ATA drive.
    for (const auto& set : sets)
    {
        std::unique_ptr<CommandSet> clone(set->Clone(binding));
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetType(), set->GetType());
        EXPECT_EQ(clone->GetAttributes(), &secondAttributes);
        EXPECT_EQ(clone->GetCommandPath(), &second);
    }
}

TEST(CommandSetClone, NvmeUsesTheAdapterPathBehindAnNvmeAdapter)
{
    AttributeCollection attributes;
    SimNvmeDrive own;
    SimNvmeDrive adapter;
    CommandSet_NVME set(&attributes, &own);
    struct Case
    {
        bool hasParent;
        std::string parentType;
        CommandPath* expected;
    };
    // The parent's path is used only when there is a parent and its type is exactly "nvme"; "NVMe"
    // does not match. parentPath is filled in for every row, so a non-null parentPath alone must
    // not decide the choice.
    const Case cases[] = {
        {true, "nvme", &adapter},
        {true, "NVMe", &own},
        {true, "Generic", &own},
        {false, "", &own},
    };
    for (const Case& c : cases)
    {
        CommandSetBinding binding;
        binding.attributes = &attributes;
        binding.path = &own;
        binding.hasParent = c.hasParent;
        binding.parentType = c.parentType;
        binding.parentPath = &adapter;
        std::unique_ptr<CommandSet> clone(set.Clone(binding));
        EXPECT_EQ(clone->GetCommandPath(), c.expected) << c.parentType;
    }
}

} // namespace
