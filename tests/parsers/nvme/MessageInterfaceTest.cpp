/*
 * Exercises the message side of the NVMe parsers: the descriptors they publish, the property and
 * table replies they build, and the temperature notifications they send. A test puts a simulated
 * drive under a parent adapter, loads feature values or log pages into the simulator, calls a
 * static parser entry point directly, and checks the reply, the returned status and in places the
 * commands that reached the controller. The hooks given to RunnerContext are plain functions, so
 * they leave what they saw in file-level variables, which a test must reset before the call it
 * checks.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NvmeParserTestSupport.h"
#include "cli/Notification.h"
#include "cli/RunnerContext.h"
#include "core/FileSystem.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "parsers/nvme/GetFeature_NVMe_LedActivity.h"
#include "parsers/nvme/GetFeature_NVMe_TempThreshold.h"
#include "parsers/nvme/TempStatisticsParser.h"

using namespace NvmeParserTest;
using DeviceManagement::Device;

namespace
{

// Turns name and value pairs into message properties, the name as an attribute and the value as
// the content. An empty list gives a request without properties, which the log tests use to ask
// for all offered pages.
std::unique_ptr<XmlMessaging::Message> Request(const std::vector<std::pair<std::string, std::string>>& parameters)
{
    auto request = std::make_unique<XmlMessaging::Message>();
    for (const auto& [name, value] : parameters)
    {
        auto* property = new XmlMessaging::Property();
        property->SetProperty("name", name);
        property->Value = value;
        request->Properties.push_back(property);
    }
    return request;
}

// Keeps the order of the reply, so comparing the result with a list also fixes the order in which
// the tables were added.
std::vector<std::string> ListNames(const XmlMessaging::Message& reply)
{
    std::vector<std::string> names;
    for (const XmlMessaging::List* list : reply.Lists)
        names.push_back(list->GetProperty("name"));
    return names;
}

// A null device still gets the descriptor, as does an NVMe drive; an ATA drive gets a null
// pointer, not an empty object.
TEST(GetFeatureMessages, DescriptorOnlyForDrivesThatCanBeRead)
{
    std::unique_ptr<XmlMessaging::Object> plain(GetFeature_NVMe::DescribeMethod(nullptr));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetProperty("name"), "GetFeatureNVMe");
    EXPECT_EQ(plain->GetProperty("category"), "standard");
    EXPECT_EQ(plain->GetProperty("targetType"), "device");
    ASSERT_EQ(plain->Lists.size(), 1u);
    EXPECT_EQ(plain->Lists[0]->GetProperty("type"), "table");
    EXPECT_EQ(plain->Lists[0]->GetProperty("direction"), "o");

    ParentedDrive nvme;
    EXPECT_NE(std::unique_ptr<XmlMessaging::Object>(GetFeature_NVMe::DescribeMethod(&nvme.drive)), nullptr);
    ParentedDrive sata(false);
    EXPECT_EQ(GetFeature_NVMe::DescribeMethod(&sata.drive), nullptr);
}

// Last value the entry hook received. Later calls overwrite it, and the test zeroes it first so
// that a 1 proves the hook ran.
int entryValue = 0;
void RecordEntry(void*, int32_t value, const RunnerContext::EntryArguments*)
{
    entryValue = value;
}

TEST(GetFeatureMessages, RunAllParsersCollectsOneNamedTableEach)
{
    ParentedDrive target;
    XmlMessaging::Message reply;
    RunnerContext context;
    context.reply = &reply;
    context.entryHook = &RecordEntry;
    entryValue = 0;
    std::vector<Device*> devices{&target.drive};
    EXPECT_EQ(GetFeature_NVMe::RunAllParsers(&context, nullptr, devices), 0);
    EXPECT_EQ(entryValue, 1);
    const std::vector<std::string> names = ListNames(reply);
    // Stops the test here on a wrong count, because names[10] below would otherwise index past a
    // shorter list.
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.front(), "Arbitration");
    EXPECT_EQ(names[10], "Volatile Write Cache");
    EXPECT_EQ(names.back(), "LED Blink Activity I/O On Multiplier");

    // The check is on the number of entries: two are refused with 246 even though both point to
    // the same drive.
    std::vector<Device*> two{&target.drive, &target.drive};
    EXPECT_EQ(GetFeature_NVMe::RunAllParsers(&context, nullptr, two), 246);
}

TEST(GetFeatureMessages, PropertiesReadTheirDecoder)
{
    ParentedDrive target;
    // Feature 7 packs two zero-based queue counts: the low half 0x0007 means 8 submission queues,
    // the high half 0x0003 means 4 completion queues.
    target.drive.sim->SetFeature(7, 0x00030007);

    // Read through the decoder that stores it.
    std::unique_ptr<XmlMessaging::Property> queues(
        GetFeature_NVMe::GetCimProperty(nullptr, DevAttr::IOSubmissionQueuesRequested, &target.drive));
    ASSERT_NE(queues, nullptr);
    EXPECT_EQ(queues->Value, "8");
    EXPECT_EQ(queues->GetProperty("status"), "0");
    // Known now: no second command.
    std::unique_ptr<XmlMessaging::Property> again(
        GetFeature_NVMe::GetCimProperty(nullptr, DevAttr::IOCompletionQueuesRequested, &target.drive));
    EXPECT_EQ(again->Value, "4");
    // The first read stored both counts on the drive, so the second property was answered without
    // another Get Features.
    EXPECT_EQ(GetFeaturesSent(*target.drive.sim).size(), 1u);

    // An attribute this parser does not decode still yields a property, with neither value nor
    // status, so callers must not take a non-null result for a successful read.
    std::unique_ptr<XmlMessaging::Property> unknown(
        GetFeature_NVMe::GetCimProperty(nullptr, DevAttr::Firmware, &target.drive));
    EXPECT_EQ(unknown->Value, "");
    EXPECT_EQ(unknown->GetProperty("status"), "");

    // Two kinds of refusal differ in form: an ATA drive gives a null pointer, while an NVMe drive
    // with its Vexel flag cleared gives a property with status 45.
    ParentedDrive sata(false);
    EXPECT_EQ(GetFeature_NVMe::GetCimProperty(nullptr, DevAttr::NVMePowerState, &sata.drive), nullptr);
    ParentedDrive other;
    other.drive.Set(DevAttr::Vexel, false);
    std::unique_ptr<XmlMessaging::Property> refused(
        GetFeature_NVMe::GetCimProperty(nullptr, DevAttr::NVMePowerState, &other.drive));
    EXPECT_EQ(refused->GetProperty("status"), "45");
}

TEST(GetFeatureMessages, LedAndThresholdProperties)
{
    ParentedDrive target;
    target.drive.sim->SetFeature(201, 12);
    // 0x15E is 350 kelvin; less 273 that is the 77 degree C expected at the end.
    target.drive.sim->SetFeature(4, 0x15E);
    std::unique_ptr<XmlMessaging::Property> ioOn(
        GetFeature_NVMe_LedActivity::GetCimProperty(nullptr, DevAttr::LedOnDurationIOMultiplier, &target.drive));
    EXPECT_EQ(ioOn->Value, "12");
    EXPECT_EQ(ioOn->GetProperty("status"), "0");
    ASSERT_EQ(GetFeaturesSent(*target.drive.sim).size(), 1u);
    // The read of this multiplier goes out with 3 in the top byte of cdw11, that is 0x03000000.
    // The size assertion before it guards the index.
    EXPECT_EQ(GetFeaturesSent(*target.drive.sim)[0].Nvme().cdw11, 3u << 24);

    std::unique_ptr<XmlMessaging::Property> other(
        GetFeature_NVMe_LedActivity::GetCimProperty(nullptr, DevAttr::NVMePowerState, &target.drive));
    EXPECT_EQ(other->Value, "");
    EXPECT_EQ(other->GetProperty("status"), "");

    // The key passed is the serial number, yet the threshold comes back: the key does not choose
    // the value here.
    std::unique_ptr<XmlMessaging::Property> threshold(
        GetFeature_NVMe_TempThreshold::GetCimProperty(nullptr, DevAttr::SerialNumber, &target.drive));
    EXPECT_EQ(threshold->Value, "77 degree C");
}

TEST(LogMessages, DescriptorAndRequests)
{
    std::unique_ptr<XmlMessaging::Object> descriptor(NVMeLogParser::GetMethodDescriptor(nullptr));
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetProperty("name"), "NVMeLogParser");
    ASSERT_EQ(descriptor->Properties.size(), 2u);
    EXPECT_EQ(descriptor->Properties[1]->GetProperty("name"), "LogID");
    EXPECT_EQ(descriptor->Properties[1]->GetProperty("type"), "uint16");
    ParentedDrive sata(false);
    EXPECT_EQ(NVMeLogParser::GetMethodDescriptor(&sata.drive), nullptr);

    // One request and its expected outcome. The tables are compared as a whole, so a missing,
    // extra or reordered one fails the case.
    struct Case
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> parameters;
        FeatureStatus status;
        std::vector<std::string> tables;
    };
    // Without a LogID the tables do not come in numeric order: 197 and 202 precede 193 and 194. A
    // number that is not offered and a text that is no number end in the same status, 203, with no
    // table in the reply.
    const std::vector<Case> cases = {
        {"one page", {{"LogID", "2"}}, 0, {"SMART / Health Information (Log ID = 2)"}},
        {"every offered page",
         {},
         0,
         {"Error Information (Log ID = 1)", "SMART / Health Information (Log ID = 2)",
          "Firmware Slot Information (Log ID = 3)", "Temperature Statistics (Log ID = 197)",
          "SMART Attributes (Log ID = 202)", "Read Commands Latency Statistics (Log ID = 193)",
          "Write Commands Latency Statistics (Log ID = 194)"}},
        {"a page not offered here", {{"LogID", "4"}}, 203, {}},
        {"not a number", {{"LogID", "two"}}, 203, {}},
    };
    for (const Case& c : cases)
    {
        ParentedDrive target;
        // Loads a zeroed 512-byte page for all seven offered logs, since the request without a
        // LogID reads them all and one missing page would make its status nonzero.
        for (uint8_t log : {1, 2, 3, 193, 194, 197, 202})
            target.drive.sim->SetLogPage(log, std::vector<uint8_t>(512, 0));
        XmlMessaging::Message reply;
        RunnerContext context;
        context.reply = &reply;
        std::vector<Device*> devices{&target.drive};
        auto request = Request(c.parameters);
        EXPECT_EQ(NVMeLogParser::HandleMessage(&context, request.get(), devices), c.status) << c.name;
        EXPECT_EQ(ListNames(reply), c.tables) << c.name;
    }
}

TEST(LogMessages, FilesAndFailures)
{
    ParentedDrive target;
    target.drive.sim->SetLogPage(2, std::vector<uint8_t>(512, 0));
    std::vector<Device*> devices{&target.drive};
    // The process id keeps test processes running at the same time from writing to the same file.
    const std::string path = ::testing::TempDir() + "quillon-nvme-msg-" + std::to_string(getpid()) + ".csv";
    // Removes a file left by an earlier run, so the text found below must come from this call.
    unlink(path.c_str());
    auto request = Request({{"LogID", "2"}, {"file", path}});
    // The context may be null when the output goes to a file, as no reply message is needed then.
    EXPECT_EQ(NVMeLogParser::HandleMessage(nullptr, request.get(), devices), 0);
    EXPECT_NE(ReadFileText(path).find("Critical Warnings,0x00"), std::string::npos);
    unlink(path.c_str());

    // The directory in this path does not exist, so the file cannot be created and the call
    // returns 122 although the page itself is readable.
    auto unwritable = Request({{"LogID", "2"}, {"file", path + ".missing/x.csv"}});
    EXPECT_EQ(NVMeLogParser::HandleMessage(nullptr, unwritable.get(), devices), 122);

    // Log 1 fails first (no page), later pages succeed: the failure is reported.
    auto all = Request({});
    EXPECT_EQ(NVMeLogParser::HandleMessage(nullptr, all.get(), devices), 325);

    std::vector<Device*> none;
    EXPECT_EQ(NVMeLogParser::HandleMessage(nullptr, request.get(), none), 246);
}

// Object path and integer value of the notifications received, in order of arrival. It outlives a
// test, so it is cleared before use.
std::vector<std::pair<std::string, int64_t>> notices;
void RecordNotice(void*, Notification* notification)
{
    notices.emplace_back(notification->GetObjectPath(), notification->GetAttribute()->GetInt64());
}

TEST(TemperatureNotifications, OnePerDeviceRead)
{
    notices.clear();
    ParentedDrive read;
    std::vector<uint8_t> page(512, 0);
    // The remaining bytes are zero, so the reading is 41 whatever the width of the little-endian
    // field that starts here.
    page[0] = 41;
    read.drive.sim->SetLogPage(197, page);
    ParentedDrive refused;
    refused.drive.Set(DevAttr::Vexel, false);
    RunnerContext context;
    context.notify = &RecordNotice;
    std::vector<Device*> devices{&read.drive, &refused.drive};
    // One drive that can be read is enough for status 0. The refused drive adds no notice and its
    // 45 is not reported, whereas a list holding it alone returns 45.
    EXPECT_EQ(TempStatisticsParser::SendTemperatureNotifications(&context, nullptr, devices), 0);
    // The part of the path after the dot is the serial number that NvmeTestDrive sets.
    EXPECT_EQ(notices, (std::vector<std::pair<std::string, int64_t>>{{"VexelSSD.NVMESN01", 41}}));

    std::vector<Device*> onlyRefused{&refused.drive};
    EXPECT_EQ(TempStatisticsParser::SendTemperatureNotifications(&context, nullptr, onlyRefused), 45);
    std::vector<Device*> empty;
    // An empty list gives 5 here, unlike the 246 that the log parser returns for the same input.
    EXPECT_EQ(TempStatisticsParser::SendTemperatureNotifications(&context, nullptr, empty), 5);
}

} // namespace
