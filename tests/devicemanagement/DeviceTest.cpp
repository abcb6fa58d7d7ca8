/*
 * Exercises the Device base class through PlainDevice, with a fake kernel in place of the real
 * one. The tests follow a device from its initial state through attribute reads, command sets,
 * path replacement, identification, copying and initialization to its text and XML output.
 * Attributes, command sets and the command path are tied together: a set is built on the device's
 * attribute store and on one path, so replacing or copying a device has to keep those links
 * consistent. The recording tests add a scratch folder and read back the file that appears once
 * recording is switched off or the device is destroyed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "core/StringConversions.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/OsInterface.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Jex.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/FakeSatDevice.h"
#include "DeviceTestHelpers.h"

namespace
{

using namespace DeviceManagement;
using DeviceTest::CountingCommandSet;
using DeviceTest::PlainDevice;
using DeviceTest::ScratchFolder;
using QuillonTest::FakeKernel;
using QuillonTest::FakeSatDevice;

class DeviceTestBase : public ::testing::Test
{
protected:
    // The scope receives the kernel by reference, and members are constructed in declaration order
    // and destroyed in reverse. The kernel must therefore stay declared above scope_, so that it
    // exists before the scope starts using it and outlives it.
    DeviceTestBase() : scope_(kernel) {}

    FakeKernel kernel;

private:
    OsInterface::Scope scope_;
};

using DeviceModelTest = DeviceTestBase;

TEST_F(DeviceModelTest, ANewDeviceHoldsOnlyItsIndexAndAPlainPath)
{
    PlainDevice device;
    ASSERT_EQ(device.GetAttributes()->Count(), 1u);
    EXPECT_EQ(device.GetAttributes()->GetItems().front()->GetName(), DevAttr::Index.GetName());
    // A new device reads -1 here, the same number that GetInt32Attribute gives for a missing
    // attribute; the count and name checks above prove that Index really is stored.
    EXPECT_EQ(device.GetInt32Attribute(DevAttr::Index), -1);
    EXPECT_EQ(device.GetDeviceKind(), DeviceKind::Plain);
    EXPECT_EQ(device.GetParent(), nullptr);
    ASSERT_NE(device.GetCommandPath(), nullptr);
    EXPECT_EQ(device.GetCommandPathType(), "None");
    EXPECT_EQ(device.GetCommandPathHandle(), nullptr);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_NE(device.GetOptions(), nullptr);
    EXPECT_TRUE(device.GetCommandSets().empty());
    EXPECT_FALSE(device.IsRecording());
}

TEST_F(DeviceModelTest, TheOptionsConstructorKeepsItsOwnCopy)
{
    DeviceOptions options;
    options.ScanPartitions = true;
    PlainDevice device(options);
    // Changing the caller's options after construction shows whether the device copied them or
    // merely kept a reference; a reference would now read false.
    options.ScanPartitions = false;
    EXPECT_TRUE(device.GetOptions()->ScanPartitions);
}

// An evaluator for a deferred attribute: the store holds this function, and the value 7 is
// produced when a getter asks for it. The context argument is not used.
Attribute EvaluateToSeven(void*)
{
    return Attribute(DevAttr::SectorSize, static_cast<uint32_t>(7));
}

TEST_F(DeviceModelTest, TypedGettersReadNeutralValuesForMissingOrEmptyAttributes)
{
    PlainDevice device;
    AttributeCollection* store = device.GetAttributes();
    store->Add(new Attribute(DevAttr::ModelNumber, std::string("Model A")));
    store->Add(new Attribute(DevAttr::RAID, static_cast<uint16_t>(2)));         // first byte 2
    store->Add(new Attribute(DevAttr::Vexel, true));
    store->Add(new Attribute(DevAttr::PortNumber, static_cast<uint16_t>(0x8001))); // two bytes only
    store->Add(new Attribute(DevAttr::SectorSize, nullptr, &EvaluateToSeven));
    store->Add(new Attribute(DevAttr::Lun, static_cast<uint8_t*>(nullptr), 0u));    // no bytes

    // Missing attribute.
    EXPECT_FALSE(device.GetBoolAttribute(DevAttr::TrimSupported));
    // Each getter has its own neutral value: an empty string, 0 for the unsigned types and -1 for
    // Int32.
    EXPECT_EQ(device.GetStringAttribute(DevAttr::SerialNumber), "");
    EXPECT_EQ(device.GetUInt16Attribute(DevAttr::TargetID), 0u);
    EXPECT_EQ(device.GetUInt32Attribute(DevAttr::TargetID), 0u);
    EXPECT_EQ(device.GetUInt64Attribute(DevAttr::TargetID), 0u);
    EXPECT_EQ(device.GetInt32Attribute(DevAttr::TargetID), -1);
    // A missing 64-bit signed value reads as all bits set, which is UINT64_MAX when compared as
    // unsigned, so callers can tell it from a real LBA of 0.
    EXPECT_EQ(device.GetInt64Attribute(DevAttr::MaximumLBA), UINT64_MAX);
    // Attribute without bytes.
    EXPECT_EQ(device.GetInt32Attribute(DevAttr::Lun), -1);
    EXPECT_EQ(device.GetUInt32Attribute(DevAttr::Lun), 0u);
    EXPECT_FALSE(device.GetBoolAttribute(DevAttr::Lun));
    // Stored values.
    EXPECT_EQ(device.GetStringAttribute(DevAttr::ModelNumber), "Model A");
    // A nonzero first byte is not enough for true: the stored 2 reads as false, while the
    // attribute stored from a bool reads as true.
    EXPECT_FALSE(device.GetBoolAttribute(DevAttr::RAID));
    EXPECT_TRUE(device.GetBoolAttribute(DevAttr::Vexel));
    // A short value is zero-filled above, never sign-extended.
    EXPECT_EQ(device.GetInt32Attribute(DevAttr::PortNumber), 0x8001);
    EXPECT_EQ(device.GetUInt64Attribute(DevAttr::PortNumber), 0x8001u);
    // Deferred values are computed.
    EXPECT_EQ(device.GetUInt32Attribute(DevAttr::SectorSize), 7u);
    EXPECT_EQ(device.FindAttribute(DevAttr::ModelNumber.GetName())->GetString(), "Model A");
    EXPECT_EQ(device.FindAttribute("NoSuchAttribute"), nullptr);
}

TEST_F(DeviceModelTest, CommandSetsAreFiledByTypeAndReplacedOnce)
{
    PlainDevice device;
    int deletions = 0;
    // The device takes over a set passed to AddCommandSet, which is why the test never deletes one
    // itself. The counter lives outside the set, so it can still be read after the deletion.
    auto* first = new CountingCommandSet("ATA", device.GetAttributes(), device.GetCommandPath(), &deletions);
    device.AddCommandSet(first);
    device.AddCommandSet(first); // the same object again is kept, not deleted
    EXPECT_EQ(deletions, 0);
    auto* second = new CountingCommandSet("ATA", device.GetAttributes(), device.GetCommandPath(), &deletions);
    // A different object of the same type takes the place of the first, which is deleted exactly
    // once.
    device.AddCommandSet(second);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(device.GetCommandSet("ATA"), second);

    // Adding null is ignored: it files no entry, and the one existing set stays.
    device.AddCommandSet(nullptr);
    EXPECT_EQ(device.GetCommandSet("NVME"), nullptr);
    EXPECT_FALSE(device.HasCommandSet("NVME"));
    EXPECT_EQ(device.GetCommandSets().size(), 1u);

    device.AddCommandSet(new CountingCommandSet("SCSI", device.GetAttributes(), device.GetCommandPath(), &deletions));
    device.AddCommandSet(new CountingCommandSet("NVME", device.GetAttributes(), device.GetCommandPath(), &deletions));
    // SCSI is added before NVME, yet iteration yields NVME first, so the order comes from the type
    // names and not from the order of insertion.
    std::string order;
    for (const auto& entry : device.GetCommandSets())
        order += entry.first + " ";
    EXPECT_EQ(order, "ATA NVME SCSI ");

    device.RemoveCommandSet("NVME");
    // Removing a type that is no longer filed does nothing, so the count stays at 2: the replaced
    // ATA set and the NVME set.
    device.RemoveCommandSet("NVME");
    EXPECT_EQ(deletions, 2);
    EXPECT_FALSE(device.HasCommandSet("NVME"));
    device.RemoveAllCommandSets();
    // The second ATA set and the SCSI set were still filed, which takes the count from 2 to 4.
    EXPECT_EQ(deletions, 4);
    EXPECT_TRUE(device.GetCommandSets().empty());
}

TEST_F(DeviceModelTest, ReplacingThePathTakesTheSetsBoundToTheOldOneWithIt)
{
    PlainDevice device;
    int deletions = 0;
    CommandPath* old = device.GetCommandPath();
    device.AddCommandSet(new CountingCommandSet("ATA", device.GetAttributes(), old, &deletions));
    auto* other = new CommandPath_Tarn_Jex("elsewhere");
    // This set is bound to the new path before the device has that path, so at the switch one
    // filed set belongs to each path.
    device.AddCommandSet(new CountingCommandSet("Tarn", device.GetAttributes(), other, &deletions));

    // The switch deletes the set still bound to the old path, since it would otherwise keep a
    // pointer to a path the device no longer uses. The set already bound to the new path survives.
    device.SetCommandPath(other);
    EXPECT_EQ(deletions, 1);
    EXPECT_FALSE(device.HasCommandSet("ATA"));
    EXPECT_TRUE(device.HasCommandSet("Tarn"));
    EXPECT_EQ(device.GetCommandPath(), other);
}

TEST_F(DeviceModelTest, ForwardersGiveNeutralResultsWithoutAPath)
{
    PlainDevice device;
    // Null is an accepted path, and from here on each forwarder has nothing to forward to.
    device.SetCommandPath(nullptr);
    // With no path to hold it, the 30 is dropped and the timeout reads back as 0.
    device.SetTimeout(30);
    EXPECT_EQ(device.GetTimeout(), 0);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.GetCommandPathType(), "");
    // Starting at 99 proves that GetLastResponse writes the size even when it returns null; an
    // untouched variable would still read 99.
    uint32_t size = 99;
    EXPECT_EQ(device.GetLastResponse(&size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(device.GetLastResponseText(), "");
    EXPECT_FALSE(device.TestDevice());
}

TEST_F(DeviceModelTest, ForwardersReachThePath)
{
    PlainDevice device;
    device.SetTimeout(600);
    EXPECT_EQ(device.GetTimeout(), 600);
    EXPECT_EQ(device.GetCommandPath()->GetTimeout(), 600);
    uint32_t size = 0;
    // The device hands out the path's own command buffer, not a copy, so both calls return the
    // same pointer.
    EXPECT_EQ(device.GetLastCommand(&size), device.GetCommandPath()->GetLastCommand());
    EXPECT_EQ(size, 64u);
}

// One row of attributes to put in the store before Identify, with the size and status expected
// afterwards.
struct IdentifyCase
{
    const char* name;
    // Tells an absent last LBA from a last LBA of 0, which are different cases: absent gives size
    // 0, while 0 means one sector.
    bool withMaximumLba;
    uint64_t maximumLba;
    bool withSectorSize;
    const char* errorString; // null: absent
    uint64_t physicalSize;
    const char* status;
};

TEST_F(DeviceModelTest, IdentifyAddsThePhysicalSizeAndTheDeviceStatus)
{
    // The size is (last LBA + 1) times the sector size: 999 gives 1000 * 512 = 512000, and 0 gives
    // 1 * 512 = 512. A missing last LBA gives 0. The status repeats the error text when there is
    // one and is Healthy when the text is absent or empty.
    const IdentifyCase cases[] = {
        {"size from the last LBA", true, 999, true, nullptr, 1000u * 512u, "Healthy"},
        {"no last LBA", false, 0, true, "", 0, "Healthy"},
        {"an error text", true, 0, true, "Command failed", 512, "Command failed"},
        {"empty store", false, 0, false, nullptr, 0, "Healthy"},
    };
    for (const IdentifyCase& c : cases)
    {
        PlainDevice device;
        if (c.withMaximumLba)
            device.GetAttributes()->Add(new Attribute(DevAttr::MaximumLBA, c.maximumLba));
        if (c.withSectorSize)
            device.GetAttributes()->Add(new Attribute(DevAttr::SectorSize, static_cast<uint32_t>(512)));
        if (c.errorString != nullptr)
            device.GetAttributes()->Add(new Attribute(DevAttr::ErrorString, std::string(c.errorString)));
        // Identify must add PhysicalSize even for the empty store, so the lookup that follows
        // expects an attribute in every case.
        device.Identify();
        const Attribute* size = device.GetAttributes()->Find(DevAttr::PhysicalSize);
        ASSERT_NE(size, nullptr) << c.name;
        EXPECT_EQ(size->GetTypeCode(), 6) << c.name;
        EXPECT_EQ(size->GetUInt64(), c.physicalSize) << c.name;
        EXPECT_EQ(device.GetStringAttribute(DevAttr::DeviceStatus), c.status) << c.name;
    }
}

TEST_F(DeviceModelTest, IdentifyReplacesAnEarlierPhysicalSize)
{
    PlainDevice device;
    // A stale size from an earlier run. Identify has to overwrite it with (1 + 1) * 512 = 1024.
    device.GetAttributes()->Add(new Attribute(DevAttr::PhysicalSize, static_cast<uint64_t>(12345)));
    device.GetAttributes()->Add(new Attribute(DevAttr::MaximumLBA, static_cast<uint64_t>(1)));
    device.GetAttributes()->Add(new Attribute(DevAttr::SectorSize, static_cast<uint32_t>(512)));
    device.Identify();
    EXPECT_EQ(device.GetUInt64Attribute(DevAttr::PhysicalSize), 1024u);
    // Reading the value alone could hide a second entry of the same name, so the entries are
    // counted as well.
    int count = 0;
    for (const Attribute* attribute : *device.GetAttributes())
        count += attribute->GetName() == DevAttr::PhysicalSize.GetName() ? 1 : 0;
    EXPECT_EQ(count, 1);
}

// An evaluator whose result depends on its context, which must point to a Device. It looks up the
// model at the time of the call, so the answer reveals which device the attribute is bound to; a
// device without a model gives an empty string.
Attribute ReadOwnerModel(void* context)
{
    auto* device = static_cast<Device*>(context);
    const Attribute* model = device->GetAttributes()->Find(DevAttr::ModelNumber);
    return Attribute(DevAttr::MarketingString, model != nullptr ? model->GetString() : std::string());
}

TEST_F(DeviceModelTest, CopyFromMergesAttributesAndRebindsEverything)
{
    PlainDevice parent;
    PlainDevice source;
    source.SetParent(&parent);
    source.GetOptions()->ScanUsbDrives = true;
    source.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, std::string("Source model")));
    // The context is the source device itself, so a plain copy of the pointer would leave the
    // target's attribute asking the source.
    source.GetAttributes()->Add(new Attribute(DevAttr::MarketingString, &source, &ReadOwnerModel));
    source.SetCommandPath(new CommandPath_Tarn_Jex("source-node"));
    int deletions = 0;
    source.AddCommandSet(new CountingCommandSet("Tarn", source.GetAttributes(), source.GetCommandPath(), &deletions));

    PlainDevice target;
    target.GetAttributes()->Add(new Attribute(DevAttr::SerialNumber, std::string("kept")));
    // The model exists on both sides and the source's value must win, while the serial number
    // exists only in the target and must stay.
    target.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, std::string("Target model")));
    // The source keeps the default Plain kind, so a copied kind would show up as a change from
    // Adapter.
    target.SetDeviceKind(DeviceKind::Adapter);
    target.CopyFrom(source);

    EXPECT_EQ(target.GetStringAttribute(DevAttr::SerialNumber), "kept");
    EXPECT_EQ(target.GetStringAttribute(DevAttr::ModelNumber), "Source model");
    // The deferred attribute now asks the target, not the source.
    source.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, std::string("Changed later")));
    EXPECT_EQ(target.GetStringAttribute(DevAttr::MarketingString), "Source model");
    EXPECT_EQ(target.GetParent(), &parent);
    EXPECT_TRUE(target.GetOptions()->ScanUsbDrives);
    EXPECT_NE(target.GetOptions(), source.GetOptions());
    // The target gets its own path object for the same node, so neither device depends on the
    // other's path staying alive.
    ASSERT_NE(target.GetCommandPath(), source.GetCommandPath());
    EXPECT_EQ(target.GetCommandPath()->GetDevicePath(), "source-node");
    EXPECT_EQ(target.GetCommandPathType(), CPType::Tarn);
    CommandSet* set = target.GetCommandSet("Tarn");
    ASSERT_NE(set, nullptr);
    EXPECT_NE(set, source.GetCommandSet("Tarn"));
    // The copied set has to point at the target's path and store. Left on the source's, it would
    // act on the wrong device and dangle once the source is gone.
    EXPECT_EQ(set->GetCommandPath(), target.GetCommandPath());
    EXPECT_EQ(set->GetAttributes(), target.GetAttributes());
    // Neither kind nor recording travels.
    EXPECT_EQ(target.GetDeviceKind(), DeviceKind::Adapter);
}

TEST_F(DeviceModelTest, InitializeOnANodeThatAnswersNoProtocolLeavesAPlainPath)
{
    kernel.AddPlainNode("/dev/sg7");
    PlainDevice device;
    device.GetAttributes()->Add(new Attribute(DevAttr::DevicePath, std::string("/dev/sg7")));
    // Initialize reports false when no protocol answers, and the device keeps a path of type None
    // with no command sets, so it can still be queried.
    EXPECT_FALSE(device.Initialize());
    EXPECT_EQ(device.GetCommandPathType(), CPType::None);
    EXPECT_TRUE(device.GetCommandSets().empty());
}

TEST_F(DeviceModelTest, InitializeOnAnAtaNodeFilesTheAtaSet)
{
    // Every ATA command that reaches this handler is aborted. Initialize still settles on the ATA
    // path, so success here does not depend on a command completing.
    FakeSatDevice sat(FakeSatDevice::Kernel::Sat,
                      [](const FakeSatDevice::AtaCommand&) { return FakeSatDevice::Aborted(); });
    kernel.AddScsiNode("/dev/sg2", sat.Responder());
    PlainDevice device;
    device.GetAttributes()->Add(new Attribute(DevAttr::DevicePath, std::string("/dev/sg2")));
    EXPECT_TRUE(device.Initialize());
    EXPECT_EQ(device.GetCommandPathType(), CPType::ATA);
    ASSERT_TRUE(device.HasCommandSet(CSType::ATA));
    // The filed set must use the path that the device ended up with; a set bound to any other path
    // would send its commands elsewhere.
    EXPECT_EQ(device.GetCommandSet(CSType::ATA)->GetCommandPath(), device.GetCommandPath());
    EXPECT_TRUE(device.IsOpen());
}

// The prototype gives the name and the type used for rendering, while the stored attribute gives
// the bytes. Keeping them apart allows a row where the two differ in width.
struct PropertyCase
{
    const char* name;
    Attribute prototype;
    Attribute stored;
    const char* value;
};

TEST_F(DeviceModelTest, AttributePropertiesCarryTheValueAsThePrototypeTypesIt)
{
    const Attribute sint16Key("Temperature", "Temperature", AttributeType::SInt16);
    const Attribute sint32Key("Offset", "Offset", AttributeType::SInt32);
    const Attribute uint64Key("Count", "Count", AttributeType::UInt64);
    const Attribute boolKey("Flag", "Flag", AttributeType::Boolean);
    const Attribute textKey("Label", "Label", AttributeType::String);
    // The first row stores -2 as a 32-bit value under a 16-bit signed key and must still render as
    // -2. The uint64 row uses the largest value, which a signed conversion would print as -1.
    const PropertyCase cases[] = {
        {"sint16 of a wider value", sint16Key, Attribute(sint16Key, static_cast<int32_t>(-2)), "-2"},
        {"sint32", sint32Key, Attribute(sint32Key, static_cast<int32_t>(-40)), "-40"},
        {"uint64", uint64Key, Attribute(uint64Key, static_cast<uint64_t>(18446744073709551615u)),
         "18446744073709551615"},
        {"boolean", boolKey, Attribute(boolKey, true), "True"},
        {"string", textKey, Attribute(textKey, std::string("abc")), "abc"},
    };
    for (const PropertyCase& c : cases)
    {
        PlainDevice device;
        device.GetAttributes()->Add(new Attribute(c.stored));
        // GetAttributeProperty returns a new object that the caller owns.
        std::unique_ptr<XmlMessaging::Property> property(Device::GetAttributeProperty(c.prototype, &device));
        ASSERT_NE(property, nullptr) << c.name;
        EXPECT_EQ(property->Value, c.value) << c.name;
        EXPECT_EQ(property->GetProperty("name"), c.prototype.GetName()) << c.name;
    }

    PlainDevice empty;
    // A device that lacks the attribute gives no property at all, whereas a null device gives a
    // property with an empty value. Callers have to handle both results.
    EXPECT_EQ(Device::GetAttributeProperty(textKey, &empty), nullptr);
    std::unique_ptr<XmlMessaging::Property> noDevice(Device::GetAttributeProperty(textKey, nullptr));
    ASSERT_NE(noDevice, nullptr);
    EXPECT_EQ(noDevice->Value, "");
}

TEST_F(DeviceModelTest, InformationRenderingsUseTheDevicesTable)
{
    PlainDevice device;
    device.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, std::string("M1")));
    // Header titles are put in single quotes and cells are not. PlainDevice writes the -1 into its
    // row as fixed text; only the model comes from an attribute.
    EXPECT_EQ(device.GetInformationDelimited(), "'Index','Model'\n-1,M1");
    EXPECT_EQ(device.GetInformationDelimited(";", false), "-1;M1");
    // Every form, the literal separator included (it must not be taken for the flag).
    EXPECT_EQ(device.GetInformationDelimited(";"), "'Index';'Model'\n-1;M1");
    EXPECT_EQ(device.GetInformationDelimited(std::string("\t")), "'Index'\t'Model'\n-1\tM1");
    EXPECT_EQ(device.GetInformationDelimited(false), "-1,M1");
    EXPECT_EQ(device.GetInformationDelimited(true), "'Index','Model'\n-1,M1");
    EXPECT_NE(device.GetInformationText().find("M1"), std::string::npos);

    ScratchFolder folder;
    EXPECT_TRUE(device.WriteInformationDelimited(folder.File("table.csv"), ","));
    // The file ends with a newline that the returned string does not have.
    EXPECT_EQ(folder.Read("table.csv"), "'Index','Model'\n-1,M1\n");
    // The folder named missing was not created, so the write fails and is reported as false.
    EXPECT_FALSE(device.WriteInformationText(folder.File("missing/table.txt"), false));
}

// ---- Command recording ----

class RecordingTest : public DeviceTestBase
{
protected:
    // The one recording file of the folder, or "" when there is none.
    std::string RecordingName() const
    {
        for (const std::string& name : folder.Names())
            if (name.rfind("recording_", 0) == 0)
                return name;
        return "";
    }

    // Each test gets a fresh folder, so a recording found there can only come from that test.
    ScratchFolder folder;
};

TEST_F(RecordingTest, SwitchingOffWritesAPrivateFileWithTheDeviceAndItsSets)
{
    PlainDevice device;
    device.SetRecordingFolder(folder.Path());
    device.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, std::string("Recorded model")));
    auto* set = new CountingCommandSet("ATA", device.GetAttributes(), device.GetCommandPath());
    device.AddCommandSet(set);

    device.SetRecording(true);
    EXPECT_TRUE(device.IsRecording());
    // Switching on hands each filed set the list to record into. The set must be added before this
    // point for the check to see it.
    ASSERT_NE(set->lastList, nullptr);
    EXPECT_EQ(set->lastList->GetProperty("name"), "Commands");
    EXPECT_EQ(set->lastList->Objects.size(), 1u);
    EXPECT_TRUE(set->IsRecording());
    // Nothing is on disk while recording runs; the file appears when recording is switched off.
    EXPECT_EQ(RecordingName(), "");

    device.SetRecording(false);
    EXPECT_FALSE(set->IsRecording());
    const std::string name = RecordingName();
    ASSERT_NE(name, "");
    EXPECT_EQ(name.substr(name.size() - 4), ".xml");

    // The struct keyword is required because the function stat hides the type of the same name.
    struct stat status
    {
    };
    ASSERT_EQ(stat(folder.File(name).c_str(), &status), 0);
    // The mask keeps just the permission bits; 0600 means read and write for the owner and nothing
    // for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    std::unique_ptr<XmlMessaging::Message> message(XmlMessaging::Message::Parse(folder.Read(name)));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetProperty("name"), "Recording");
    EXPECT_NE(message->GetProperty("Begin"), "");
    // The file name is built from the End property, so the two have to agree exactly.
    EXPECT_EQ("recording_" + message->GetProperty("End") + ".xml", name);
    ASSERT_EQ(message->Lists.size(), 1u);
    EXPECT_TRUE(message->Lists.front()->Objects.empty()); // the open element is gone
    ASSERT_EQ(message->Objects.size(), 1u);
    const XmlMessaging::Object* described = message->Objects.front();
    EXPECT_EQ(described->GetProperty("name"), "Device");
    // The properties are flattened to name=value; pairs so that one search checks a name together
    // with its value, whatever the order.
    std::string properties;
    for (const XmlMessaging::Property* property : described->Properties)
        properties += property->GetProperty("name") + "=" + property->Value + ";";
    EXPECT_NE(properties.find(DevAttr::ModelNumber.GetName() + "=Recorded model;"), std::string::npos) << properties;
    EXPECT_NE(properties.find("CommandSet=ATA;"), std::string::npos) << properties;
}

TEST_F(RecordingTest, TheDestructorClosesAnOpenRecordingAndNothingElseWrites)
{
    {
        PlainDevice quiet;
        quiet.SetRecordingFolder(folder.Path());
        // Switching off a recording that was never on must not write a file. This block has to
        // come first, because the folder is shared and the next block leaves a file in it.
        quiet.SetRecording(false);
    }
    EXPECT_EQ(RecordingName(), "");
    {
        PlainDevice recording;
        recording.SetRecordingFolder(folder.Path());
        recording.SetRecording(true);
        // A second switch-on is harmless, and the recording is still closed when the device goes
        // out of scope.
        recording.SetRecording(true);
    }
    EXPECT_NE(RecordingName(), "");
}

TEST_F(RecordingTest, ACredentialSentDuringARecordingNeverReachesTheFile)
{
    // A SATA drive that takes SECURITY SET PASSWORD.
    FakeSatDevice sat(FakeSatDevice::Kernel::Sat, [](const FakeSatDevice::AtaCommand& command) {
        if (command.current.Command == 0x00)
            return FakeSatDevice::Aborted();
        return FakeSatDevice::Completed();
    });
    kernel.AddScsiNode("/dev/sg3", sat.Responder());
    Drive drive;
    drive.SetRecordingFolder(folder.Path());
    drive.GetAttributes()->Add(new Attribute(DevAttr::DevicePath, std::string("/dev/sg3")));
    // Initialize finds the ATA path and files the ATA set, so it has to run before the set can be
    // fetched.
    ASSERT_TRUE(drive.Initialize());
    auto* ata = dynamic_cast<CommandSet_ATA*>(drive.GetCommandSet(CSType::ATA));
    ASSERT_NE(ata, nullptr);

    drive.SetRecording(true);
    uint8_t block[512] = {};
    const std::string secret = "Zq7!hunter2-secret";
    // The text starts at byte 2 because the first two bytes of the password block form a control
    // word, left at zero here.
    std::copy(secret.begin(), secret.end(), block + 2);
    EXPECT_EQ(ata->ataSecuritySetPassword(DataBuffer(block)), 0);
    drive.SetRecording(false);

    const std::string text = folder.Read(RecordingName());
    // The file must exist and contain a recorded command; otherwise the searches below would
    // succeed simply because there is nothing to find.
    ASSERT_NE(text, "");
    EXPECT_NE(text.find("Command"), std::string::npos);
    // Neither the bytes in hex (either case) nor the text itself.
    const std::string hex = BytesToHexString(block + 2, 6);
    // Only the first six bytes are searched for, so even a partly printed block would be noticed.
    std::string lower = hex;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(text.find(hex), std::string::npos);
    EXPECT_EQ(text.find(lower), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

} // namespace
