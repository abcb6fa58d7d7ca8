/*
 * Exercises the message interface of the maintenance features, where a host program sends requests
 * and no person is there to answer a prompt. Descriptors tell the host which methods and
 * parameters a device offers, the RunCIM handlers carry out a request on one device, and the
 * property functions read or set the address limit. A handler answers through its status alone, so
 * several tests capture standard output and expect it to stay empty. Since nobody can be asked,
 * "force" in the request takes the place of the consent a command line would prompt for.
 */
#include <gtest/gtest.h>

#include <memory>

#include "MaintenanceTestSupport.h"
#include "WireEvents.h"
#include "cli/RunnerContext.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "features/maintenance/GetMaxAddress.h"

using namespace MaintenanceTest;
using DeviceManagement::Device;

namespace
{

// A request carrying name=value parameters.
std::unique_ptr<XmlMessaging::Object> Request(const std::vector<std::pair<std::string, std::string>>& parameters)
{
    // Each parameter becomes a property whose name is an attribute and whose value is the
    // property's own Value. Order and duplicates are kept as given, and an empty list makes a
    // request without parameters.
    auto request = std::make_unique<XmlMessaging::Object>();
    for (const auto& [name, value] : parameters)
    {
        auto* property = new XmlMessaging::Property();
        property->SetProperty("name", name);
        property->Value = value;
        request->Properties.push_back(property);
    }
    return request;
}

// Keeps the order of the properties, so comparing the result with a list checks the parameter
// order as well as the names.
std::vector<std::string> ParameterNames(const XmlMessaging::Object& descriptor)
{
    std::vector<std::string> names;
    for (const XmlMessaging::Property* property : descriptor.Properties)
        names.push_back(property->GetProperty("name"));
    return names;
}

// With a null device a builder describes the method in general: no eligibility check gets in the
// way and Lists stays empty. With a real device the descriptor can be refused or carry a list, as
// the next test shows.
TEST(MaintenanceMessages, DescriptorsWithoutADevice)
{
    struct Case
    {
        std::string name;
        XmlMessaging::Object* (*build)(Device*);
        std::vector<std::string> parameters;
    };
    const Case cases[] = {
        {"StandbyImmediate", &StandbyImmediate::GetCimMethod, {}},
        {"Sanitize", &Sanitize::GetCimMethod, {"SanitizeType", "force"}},
        {"SecureErase", &SecureErase::GetCimMethod, {"EnhancedErase", "force"}},
        {"DataSetManagement", &DataSetManagement::GetCimMethod, {"force", "StartLBA", "Count"}},
        {"Format", &Format::GetCimMethod,
         {"SecureEraseSetting", "ProtectionInformation", "LBAFormat", "ProtectionInformationLocation",
          "MetadataSetting", "force", "nsid"}},
        {"Delete", &Format::GetCimDeleteMethod, {"force", "Crypto"}},
    };
    for (const Case& c : cases)
    {
        // The builders return a raw pointer that the caller has to free, so each result goes
        // straight into a unique_ptr.
        std::unique_ptr<XmlMessaging::Object> descriptor(c.build(nullptr));
        ASSERT_NE(descriptor, nullptr) << c.name;
        EXPECT_EQ(descriptor->GetProperty("type"), "method");
        EXPECT_EQ(descriptor->GetProperty("name"), c.name);
        EXPECT_EQ(ParameterNames(*descriptor), c.parameters) << c.name;
        EXPECT_TRUE(descriptor->Lists.empty()) << c.name;
    }
}

// A null descriptor is how a builder says that the device can't run the method, so a host has to
// check for it. Format refuses the ATA drive, while its Delete method is tried on a RAID volume,
// because Delete also works on SATA drives.
TEST(MaintenanceMessages, DescriptorsRefuseDevicesTheFeatureCannotRun)
{
    Kernel kernel;
    TestDrive nvme(Kind::Nvme);
    TestDrive raid(Kind::Ata);
    raid.Set(DevAttr::RAID, true);
    TestDrive ata(Kind::Ata);
    EXPECT_EQ(std::unique_ptr<XmlMessaging::Object>(StandbyImmediate::GetCimMethod(&nvme)), nullptr);
    EXPECT_EQ(std::unique_ptr<XmlMessaging::Object>(Sanitize::GetCimMethod(&raid)), nullptr);
    EXPECT_EQ(std::unique_ptr<XmlMessaging::Object>(SecureErase::GetCimMethod(&raid)), nullptr);
    EXPECT_EQ(std::unique_ptr<XmlMessaging::Object>(DataSetManagement::GetCimMethod(&raid)), nullptr);
    EXPECT_EQ(std::unique_ptr<XmlMessaging::Object>(Format::GetCimMethod(&ata)), nullptr);
    EXPECT_EQ(std::unique_ptr<XmlMessaging::Object>(Format::GetCimDeleteMethod(&raid)), nullptr);

    std::unique_ptr<XmlMessaging::Object> erase(SecureErase::GetCimMethod(&ata));
    ASSERT_NE(erase, nullptr);
    // Given a device that can run it, the descriptor does carry a list, here with one object.
    ASSERT_EQ(erase->Lists.size(), 1u);
    ASSERT_EQ(erase->Lists[0]->Objects.size(), 1u);
    EXPECT_EQ(erase->Lists[0]->Objects[0]->Properties[0]->Value, "1");
    // Building a descriptor sends no destructive command.
    EXPECT_TRUE(WithOpcode(ata.ata->Commands(), 0xF1).empty());
}

// Both an empty device list and one with two entries give 246, so a handler never picks a device
// by itself.
TEST(MaintenanceMessages, HandlersNeedExactlyOneDevice)
{
    Kernel kernel;
    TestDrive a(Kind::Ata);
    TestDrive b(Kind::Ata);
    RunnerContext context;
    // The request carries force and the parameters of several methods at once, so that the refusal
    // comes from the number of devices and not from a missing value.
    auto request = Request({{"force", "True"}, {"SanitizeType", "block"}, {"StartLBA", "0"}, {"Count", "1"}});
    using Handler = FeatureStatus (*)(RunnerContext*, XmlMessaging::Element*, std::vector<Device*>&);
    for (Handler handler : {Handler(&StandbyImmediate::RunCIM), Handler(&Sanitize::RunCIM),
                            Handler(&SecureErase::RunCIM), Handler(&DataSetManagement::RunCIM),
                            Handler(&Format::RunCIM), Handler(&Format::RunCIMDelete)})
    {
        std::vector<Device*> none;
        std::vector<Device*> two{&a, &b};
        EXPECT_EQ(handler(&context, request.get(), none), 246);
        EXPECT_EQ(handler(&context, request.get(), two), 246);
    }
    // The two drives are set up alike, so equal counts show that neither got a command the other
    // didn't. Comparing with 0 would also count commands sent while the drives were prepared.
    EXPECT_EQ(a.ata->CommandCount(), b.ata->CommandCount());
}

// Without a prompt, a drive in use as a whole is refused as a partitioned one unless forced.
TEST(MaintenanceMessages, ADiskInUseNeedsForce)
{
    NoSleep quiet;
    for (Partitions use : {Partitions::Held, Partitions::Mounted, Partitions::Swap})
    {
        Kernel kernel(use, use);
        RunnerContext context;
        TestDrive ata(Kind::Ata);
        std::vector<Device*> ataDevices{&ata};
        EXPECT_EQ(DataSetManagement::RunCIM(&context, Request({{"StartLBA", "0"}, {"Count", "8"}}).get(), ataDevices),
                  13);
        // The refusal must come before the trim command, 0x06, since trimmed data can't be brought
        // back.
        EXPECT_TRUE(WithOpcode(ata.ata->Commands(), 0x06).empty());
        // The controller is declared before the drive that points to it, so it is destroyed after
        // the drive.
        TestAdapter controller({}, true);
        TestDrive nvme(Kind::Nvme);
        nvme.SetParent(&controller);
        std::vector<Device*> nvmeDevices{&nvme};
        EXPECT_EQ(Format::RunCIM(&context, Request({}).get(), nvmeDevices), 13);
        EXPECT_TRUE(WithOpcode(nvme.nvme->Commands(), 0x80).empty());
        EXPECT_EQ(Format::RunCIM(&context, Request({{"force", "True"}}).get(), nvmeDevices), 0);
        // Exactly one format in total: the forced run sent it, and the refused run before it added
        // none.
        EXPECT_EQ(WithOpcode(nvme.nvme->Commands(), 0x80).size(), 1u);
    }
}

// A sanitize that gives up after its polls answers the host 298 and prints nothing: the warning
// the command line shows before that status is the host's to give.
TEST(MaintenanceMessages, AGivenUpSanitizeAnswersItsStatusAlone)
{
    NoSleep quiet;
    Kernel kernel;
    RunnerContext context;
    TestDrive drive(Kind::Ata);
    // Frozen security rules out the password commands of a secure erase. Delete then ends with the
    // same 298 as the sanitize, whereas on an unfrozen SATA drive it goes through those commands.
    drive.Set(DevAttr::SecurityFrozen, true);
    // The status query keeps getting this one answer in both runs, so the sanitize never appears
    // finished and the polls run out.
    drive.ata->AddReply({0xB4, 0x00}, SanitizeStatus(0x40, 0x0100));
    std::vector<Device*> devices{&drive};
    QuillonTest::StdoutCapture capture;
    EXPECT_EQ(Sanitize::RunCIM(&context, Request({{"SanitizeType", "block"}, {"force", "True"}}).get(), devices), 298);
    EXPECT_EQ(Format::RunCIMDelete(&context, Request({{"force", "True"}}).get(), devices), 298);
    EXPECT_EQ(capture.Text(), "");
}

// The drive has partitions throughout, so each run that succeeds here does so only because of its
// force parameter.
TEST(MaintenanceMessages, HandlersRunWithoutPromptOrPrint)
{
    NoSleep quiet;
    Kernel kernel(Partitions::Some, Partitions::Some);
    RunnerContext context;
    {
        TestDrive drive(Kind::Ata);
        std::vector<Device*> devices{&drive};
        QuillonTest::StdoutCapture capture;
        // Partitions without force: 13, nothing sent.
        EXPECT_EQ(DataSetManagement::RunCIM(&context, Request({{"StartLBA", "0"}, {"Count", "8"}}).get(), devices),
                  13);
        EXPECT_TRUE(WithOpcode(drive.ata->Commands(), 0x06).empty());
        EXPECT_EQ(DataSetManagement::RunCIM(&context,
                                            Request({{"StartLBA", "0"}, {"Count", "8"}, {"force", "True"}}).get(),
                                            devices),
                  0);
        EXPECT_EQ(WithOpcode(drive.ata->Commands(), 0x06).size(), 1u);
        // Count is missing, and so is force. The answer is 73 and not 13, so the parameters are
        // examined before the partition check.
        EXPECT_EQ(DataSetManagement::RunCIM(&context, Request({{"StartLBA", "0"}}).get(), devices), 73);
        EXPECT_EQ(Sanitize::RunCIM(&context, Request({{"SanitizeType", "crypto"}, {"force", "True"}}).get(), devices),
                  0);
        EXPECT_EQ(SecureErase::RunCIM(&context, Request({{"EnhancedErase", "True"}, {"force", "True"}}).get(),
                                      devices),
                  0);
        // Bit 1 in the first byte of the erase sector selects the enhanced erase; a normal one
        // sends 0x00 there.
        EXPECT_EQ(WithOpcode(drive.ata->Commands(), 0xF4)[0].dataOut[0], 0x02);
        EXPECT_EQ(capture.Text(), "");
    }
    {
        TestDrive drive(Kind::Nvme);
        std::vector<Device*> devices{&drive};
        // Each run that formats adds one Format NVM; the last one sent is that run's.
        EXPECT_EQ(Format::RunCIM(&context, Request({{"LBAFormat", "1"}, {"force", "True"}}).get(), devices), 0);
        ASSERT_EQ(WithOpcode(drive.nvme->Commands(), 0x80).size(), 1u);
        EXPECT_EQ(WithOpcode(drive.nvme->Commands(), 0x80).back().Nvme().cdw10, 1u);
        // 257 is 256 + 1 and would turn into the valid format 1 if it were cut to a byte. It is
        // refused with 73, and the format count stays at 1.
        EXPECT_EQ(Format::RunCIM(&context, Request({{"LBAFormat", "257"}, {"force", "True"}}).get(), devices), 73);
        ASSERT_EQ(WithOpcode(drive.nvme->Commands(), 0x80).size(), 1u);
        EXPECT_EQ(Format::RunCIMDelete(&context, Request({{"force", "True"}}).get(), devices), 0);
        ASSERT_EQ(WithOpcode(drive.nvme->Commands(), 0x80).size(), 2u);
        // The secure erase setting sits in bits 11:9, so 0x400 is setting 2, a cryptographic
        // erase. Delete uses it when Crypto is not given; Crypto=False gives 0x200, setting 1,
        // which erases the user data.
        EXPECT_EQ(WithOpcode(drive.nvme->Commands(), 0x80).back().Nvme().cdw10, 0x400u);
        EXPECT_EQ(Format::RunCIMDelete(&context, Request({{"force", "True"}, {"Crypto", "False"}}).get(), devices), 0);
        ASSERT_EQ(WithOpcode(drive.nvme->Commands(), 0x80).size(), 3u);
        EXPECT_EQ(WithOpcode(drive.nvme->Commands(), 0x80).back().Nvme().cdw10, 0x200u);
    }
}

// A host that calls off a secure erase once the password is set learns from the status whether
// the drive may keep it: "Canceled." (2) only when DISABLE PASSWORD took, else 332, which points
// to the recovery steps. The same through the format's Delete method on a SATA drive.
TEST(MaintenanceMessages, ACancelThatLeavesThePasswordSaysSo)
{
    NoSleep quiet;
    struct Road
    {
        const char* name;
        FeatureStatus (*handler)(RunnerContext*, XmlMessaging::Element*, std::vector<Device*>&);
        std::vector<std::pair<std::string, std::string>> parameters;
    };
    const Road roads[] = {
        {"SecureErase", &SecureErase::RunCIM, {{"force", "True"}}},
        {"SecureErase, enhanced", &SecureErase::RunCIM, {{"force", "True"}, {"EnhancedErase", "True"}}},
        {"Delete", &Format::RunCIMDelete, {{"force", "True"}}},
        {"Delete, not crypto", &Format::RunCIMDelete, {{"force", "True"}, {"Crypto", "False"}}},
    };
    struct Case
    {
        const char* name;
        int cancelAt;        // the cancel query that answers yes
        bool disableRefused; // the drive refuses DISABLE PASSWORD
        int status;
    };
    // The number picks the moment of the cancel. At query 1 no password has been set yet, so
    // status 2 is right even on a drive that would refuse the removal. From query 2 on the
    // password is set, and the outcome of DISABLE PASSWORD alone decides between 2 and 332.
    const Case cases[] = {
        {"before set password", 1, true, 2},
        {"after erase prepare, password removed", 2, false, 2},
        {"after erase prepare, disable refused", 2, true, 332},
        {"a second later, password removed", 3, false, 2},
        {"a second later, disable refused", 3, true, 332},
    };
    for (const Road& road : roads)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(road.name) + ": " + c.name);
            Kernel kernel;
            TestDrive drive(Kind::Ata);
            if (c.disableRefused)
                drive.ata->AddReply({0xF6}, SimAtaReply::Abort());
            CancelAt cancel{c.cancelAt};
            FeatureCallbacks callbacks = cancel.Callbacks();
            RunnerContext context;
            // The context only points to the callbacks, so they and the cancel counter behind them
            // have to outlive the handler call.
            context.callbacks = &callbacks;
            std::vector<Device*> devices{&drive};
            QuillonTest::StdoutCapture capture;
            EXPECT_EQ(road.handler(&context, Request(road.parameters).get(), devices), c.status);
            EXPECT_TRUE(WithOpcode(drive.ata->Commands(), 0xF4).empty());
            // Removal is tried once and not repeated when the drive refuses it; after a cancel at
            // query 1 there is nothing to remove and 0xF6 is not sent.
            EXPECT_EQ(WithOpcode(drive.ata->Commands(), 0xF6).size(), c.cancelAt == 1 ? 0u : 1u);
            EXPECT_EQ(capture.Text(), "");
        }
    }
}

// The property packs the command line's keyword and number into one string, with a % or GB suffix
// to tell the forms apart.
TEST(MaintenanceMessages, MaximumLbaProperty)
{
    Kernel kernel;
    struct Case
    {
        std::string value;
        int status;
        uint64_t sent; // the maximum SET MAX ADDRESS EXT carried
    };
    // 50% halves 0x1FFFFFFF and rounds down. 100GB gives 100e9 / 512 - 1 = 195312499. The refused
    // values are a unit in front of the number, a percentage above 100, an empty string and
    // 2097150, one below the least LBA.
    const Case cases[] = {
        {"native", 0, 0x1FFFFFFF},      {"50%", 0, 0x0FFFFFFF}, {"100GB", 0, 195312499},
        {"3000000", 0, 3000000},        {"GB100", 73, 0},       {"150%", 73, 0},
        {"", 73, 0},                    {"2097150", 73, 0},
    };
    for (const Case& c : cases)
    {
        TestDrive drive(Kind::Ata);
        drive.ata->SetNativeMaxAddress(0x1FFFFFFF);
        XmlMessaging::Property element;
        element.SetProperty("name", "MaximumLBA");
        element.Value = c.value;
        EXPECT_EQ(SetMaxAddress::SetCimProperty(&element, &drive), c.status) << c.value;
        const auto set = WithOpcode(drive.ata->Commands(), 0x37);
        if (c.status != 0)
        {
            EXPECT_TRUE(set.empty()) << c.value;
            // The powercycle mark appears only after a successful set, so a host isn't told to
            // restart a drive that was left unchanged.
            EXPECT_EQ(element.GetProperty("powercycle"), "") << c.value;
            continue;
        }
        ASSERT_EQ(set.size(), 1u) << c.value;
        const auto current = set[0].Current();
        const auto previous = set[0].Previous();
        // The address is put together from five register bytes, bits 39:0. The previous bytes are
        // widened to 64 bits first, because a shift by 32 would not fit an int.
        const uint64_t sent = current.LbaLow | current.LbaMid << 8 | current.LbaHigh << 16 |
                              uint64_t{previous.LbaLow} << 24 | uint64_t{previous.LbaMid} << 32;
        EXPECT_EQ(sent, c.sent) << c.value;
        EXPECT_EQ(element.GetProperty("powercycle"), "True");
    }
    TestDrive drive(Kind::Ata);
    XmlMessaging::Property other;
    other.SetProperty("name", "Other");
    other.Value = "native";
    // The element's name is checked as well as its value: "native" would be fine for MaximumLBA
    // but is refused under another name. A null element gets the same 73 instead of being read.
    EXPECT_EQ(SetMaxAddress::SetCimProperty(&other, &drive), 73);
    EXPECT_EQ(SetMaxAddress::SetCimProperty(nullptr, &drive), 73);
}

// The caller gets a property in all three cases and has to look at its status: 0 comes with the
// address as decimal text, 0x3FFFF being 262143, and a refusal leaves the value empty.
TEST(MaintenanceMessages, NativeMaximumProperty)
{
    Kernel kernel;
    TestDrive drive(Kind::Ata);
    drive.ata->SetNativeMaxAddress(0x3FFFF);
    std::unique_ptr<XmlMessaging::Property> read(GetMaxAddress::GetCimProperty(DevAttr::NativeMaxLBA, &drive));
    EXPECT_EQ(read->Value, "262143");
    EXPECT_EQ(read->GetProperty("status"), "0");
    TestDrive scsi(Kind::Scsi);
    std::unique_ptr<XmlMessaging::Property> refused(GetMaxAddress::GetCimProperty(DevAttr::NativeMaxLBA, &scsi));
    EXPECT_EQ(refused->Value, "");
    EXPECT_EQ(refused->GetProperty("status"), "118");
    // Without a device nothing is attempted, so the status attribute is absent and reads as an
    // empty string, which differs from a failure number.
    std::unique_ptr<XmlMessaging::Property> none(GetMaxAddress::GetCimProperty(DevAttr::NativeMaxLBA, nullptr));
    EXPECT_EQ(none->GetProperty("status"), "");
}

} // namespace
