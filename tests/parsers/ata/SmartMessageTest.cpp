/*
 * Drives the SMART feature's message entry points with simulated ATA drives and checks the
 * response trees, status codes and notifications that come back. HandleCimMessage reads the drives
 * it is given, hands a new message back through its reference parameter and reports health, life
 * and temperature through the context's callback. The caller owns that message, so each one is
 * wrapped or deleted before the variable is used again. Notes is the host object behind the
 * callback and keeps what arrived, in order.
 */
#include <memory>

#include "AtaParserTestSupport.h"
#include "cli/FeatureCallbacks.h"
#include "cli/Notification.h"
#include "cli/RunnerContext.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "core/XmlSubject.h"
#include "parsers/ata/SmartParser.h"
#include "products/Products.h"
#include "support/SimPages.h"

namespace
{
using namespace AtaParserTest;
using QuillonTest::SimPages::AtaSmartAttribute;

struct Notes
{
    std::vector<std::tuple<std::string, int32_t, std::string, std::string>> seen; // path, type, name, value
    // Static so that it fits the plain function pointer in RunnerContext. The cast is unchecked:
    // hostContext must point to a Notes whenever this callback is installed.
    static void Take(void* host, Notification* note)
    {
        static_cast<Notes*>(host)->seen.emplace_back(note->GetObjectPath(), note->GetType(),
                                                     note->GetAttribute()->GetName(), note->GetAttribute()->ToText());
    }
};

TEST(SmartMessages, DetailsListAndNotificationsOfACompletedRun)
{
    ParentedDrive sata(Kind::Ata, PRODUCTS::Belvorn);
    // Listed against ID order on purpose. E9 at 29 gives life 28, the low raw byte of BE is 0x23,
    // so 35 degrees, and 05 sits at 5 under a threshold of 10 with flag bit 0 set, which fails it
    // and halves health to 50.
    const std::vector<AtaSmartAttribute> attributes{
        {0xE9, 0x32, 29, 29, 0, 0}, {0xBE, 0x22, 60, 60, 0x2371E0023, 0}, {0x05, 0x33, 5, 5, 0, 10}};
    sata.drive.ata->SetSmartData(QuillonTest::SimPages::AtaSmartData(attributes));
    sata.drive.ata->SetSmartThresholds(QuillonTest::SimPages::AtaSmartThresholds(attributes));

    Notes notes;
    RunnerContext context;
    context.hostContext = &notes;
    context.notify = &Notes::Take;
    std::vector<DeviceManagement::Device*> devices{&sata.drive};
    XmlMessaging::Message* response = nullptr;
    EXPECT_EQ(SmartParser::HandleCimMessage(&context, nullptr, devices, response), 0);
    // Takes ownership ahead of the assertions, because a failed ASSERT leaves the test at once.
    std::unique_ptr<XmlMessaging::Message> owned(response);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->GetProperty("cimClass"), "SMARTAttribute");
    ASSERT_EQ(response->Lists.size(), 1u);
    const XmlMessaging::List& list = *response->Lists[0];
    EXPECT_EQ(list.GetProperty("uniqueId"), "TESTSN01");
    ASSERT_EQ(list.Objects.size(), 3u);
    EXPECT_EQ(list.Objects[0]->Properties[1]->Value, "05"); // ID order
    EXPECT_EQ(list.Objects[2]->GetProperty("row"), "2");

    using Note = std::tuple<std::string, int32_t, std::string, std::string>;
    ASSERT_EQ(notes.seen.size(), 3u);
    EXPECT_EQ(std::get<0>(notes.seen[0]), "VexelSSD.TESTSN01");
    EXPECT_EQ((std::pair{std::get<2>(notes.seen[0]), std::get<3>(notes.seen[0])}),
              (std::pair<std::string, std::string>{"SmartHealth", "50"}));
    EXPECT_EQ((std::pair{std::get<2>(notes.seen[1]), std::get<3>(notes.seen[1])}),
              (std::pair<std::string, std::string>{"SmartLife", "28"}));
    EXPECT_EQ(notes.seen[2], (Note{"VexelSSD.TESTSN01", 2, "Temperature", "35"}));
}

TEST(SmartMessages, StatusesDescriptorAndSubject)
{
    ParentedDrive bare(Kind::Bare);
    ParentedDrive raid(Kind::Ata);
    raid.drive.Set(DevAttr::RAID, true);
    ParentedDrive failing(Kind::Ata);
    failing.drive.ata->AddReply({0xB0, 0xD0}, QuillonTest::SimAtaReply::Abort());

    std::vector<DeviceManagement::Device*> devices{&failing.drive};
    XmlMessaging::Message* response = nullptr;
    // An aborted data read still yields a message, only without lists, so there is a response to
    // free on failure too.
    EXPECT_EQ(SmartParser::HandleCimMessage(nullptr, nullptr, devices, response), 23);
    EXPECT_TRUE(response->Lists.empty());
    delete response;

    std::vector<DeviceManagement::Device*> none;
    XmlMessaging::Message request;
    auto* subject = new XmlMessaging::Subject();
    subject->SetProperty("cimClass", "VexelSSD");
    request.Subjects.push_back(subject);
    // With no devices the request decides the status: a named subject gives 246, no request at all
    // gives 5.
    EXPECT_EQ(SmartParser::HandleCimMessage(nullptr, &request, none, response), 246);
    delete response;
    EXPECT_EQ(SmartParser::HandleCimMessage(nullptr, nullptr, none, response), 5);
    delete response;

    EXPECT_EQ(SmartParser::GetCimMethod(&bare.drive), nullptr); // 118
    EXPECT_EQ(SmartParser::GetCimMethod(&raid.drive), nullptr); // 97
    // The aborted reply plays no part here: this drive still gets a descriptor although its SMART
    // data cannot be read.
    std::unique_ptr<XmlMessaging::Object> method(SmartParser::GetCimMethod(&failing.drive));
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->GetProperty("name"), "SmartParser");
    EXPECT_EQ(method->GetProperty("displayName"), "SMART Details");

    std::unique_ptr<XmlMessaging::Subject> made(SmartParser::AddCimSubject());
    EXPECT_EQ(made->GetProperty("description"), "blah blah blah SMART");
    ASSERT_EQ(made->Objects.size(), 1u);
    EXPECT_EQ(made->Objects[0]->GetProperty("name"), "VexelSSD");
    ASSERT_EQ(made->Lists.size(), 1u);
    EXPECT_TRUE(made->Lists[0]->Objects.empty());
}

} // namespace
