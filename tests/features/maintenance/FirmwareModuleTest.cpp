/*
 * Checks how firmware modules are read, chosen and loaded, working upwards from plain in-memory
 * data to whole searches. The first tests drive the reply protocol, the choice rule, the image
 * buffer and the XML documents without touching a disk. The loading tests then seal real shared
 * libraries into a temporary ModuleFolder, alter bytes, modes, owners or contents, and open them
 * through FirmwareModule::Open. The search tests construct a FirmwareUpdate over such folders and
 * read its status and module path straight afterwards, since its constructor does the search.
 * Captures of the log and of standard error have to start before the call under test. Cases that
 * give files to another user need root and are left out or skipped without it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "FirmwareTestSupport.h"
#include "core/AttributeCollection.h"
#include "tests/support/CapturedLog.h"
#include "core/FileSystem.h"
#include "core/Platform.h"
#include "core/PrintableText.h"
#include "features/maintenance/FirmwareImageBuffer.h"
#include "features/maintenance/FirmwareMapping.h"
#include "features/maintenance/FirmwareModule.h"
#include "features/maintenance/FirmwareModuleChoice.h"
#include "features/maintenance/FirmwareUpdate.h"
#include "tests/support/ElfImage.h"

using namespace FirmwareTest;
namespace Mapping = FirmwareMapping::Attr;

namespace
{

// ---- The reply-buffer protocol, on a fake export ----

struct ReplyCase
{
    // Printed with each failed expectation, since the rows share one loop and a line number alone
    // would not tell them apart.
    const char* name;
    std::vector<int32_t> answers; // what the export returns, call by call
    uint32_t neededSize;          // the size it writes with 141
    // Also decides the state of the buffer afterwards: it must hold a reply on success and be
    // empty on failure.
    bool ok;
    std::vector<uint32_t> sizesSeen; // the size each call was handed
};

// A call starts with a 1024-byte buffer and gets at most one retry, at exactly the size the export
// asked for. In the second row the export sees 1024, answers 141 with 3000, is called again with
// 3000 and answers 0, so the call succeeds. A second 141 does not lead to a third call.
TEST(FirmwareModuleReplyBuffer, FirstBufferRetryAndRefusals)
{
    const std::vector<ReplyCase> cases = {
        {"fits the first buffer", {0}, 0, true, {1024}},
        {"141 then exactly the size asked for", {141, 0}, 3000, true, {1024, 3000}},
        {"141 twice is a failure", {141, 141}, 3000, false, {1024, 3000}},
        {"another status is a failure", {5}, 0, false, {1024}},
        {"a retry size of 0 is a failure", {141}, 0, false, {1024}},
        {"a retry size past the limit is refused unasked", {141}, FirmwareModule::MaximumReplySize + 1, false, {1024}},
    };
    for (const ReplyCase& test : cases)
    {
        size_t call = 0;
        std::vector<uint32_t> seen;
        std::vector<uint8_t> buffer;
        uint32_t reported = 0;
        // The lambda plays the export. Its size argument works both ways: on entry it holds the
        // room offered, and after a 141 the room needed.
        const bool ok = FirmwareModule::CallWithReplyBuffer(
            [&](uint8_t* data, uint32_t* size) {
                seen.push_back(*size);
                EXPECT_NE(data, nullptr);
                // at() throws once the listed answers run out, so one call too many fails the test
                // instead of reading past the vector.
                const int32_t answer = test.answers.at(call++);
                // The size is written back with 141 alone; with any other answer it stays as it
                // was handed in.
                if (answer == 141)
                    *size = test.neededSize;
                return answer;
            },
            buffer, reported);
        EXPECT_EQ(ok, test.ok) << test.name;
        // Comparing the whole list also fixes the number of calls: a lone 1024 for the retry sizes
        // 0 and MaximumReplySize + 1 means the export was not asked again.
        EXPECT_EQ(seen, test.sizesSeen) << test.name;
        EXPECT_EQ(buffer.empty(), !ok) << test.name;
    }
}

// A reply need not end in a zero byte. With one, the text stops there, so {'a', 'b', 0, 'c'} gives
// "ab"; without one, the length of the buffer is the limit.
TEST(FirmwareModuleReplyBuffer, TextEndsAtTheFirstNulOrTheBuffer)
{
    EXPECT_EQ(FirmwareModule::TextReply({'a', 'b', 0, 'c'}), "ab");
    EXPECT_EQ(FirmwareModule::TextReply({'a', 'b', 'c'}), "abc");
    EXPECT_EQ(FirmwareModule::TextReply({}), "");
}

// ---- The choice rule, on module lists in listing order ----

struct Offered
{
    // An OEM module shuts out the generic ones listed after it, but does not undo a generic choice
    // made before it unless its date is newer.
    bool oem;
    // 0 means the module calls the firmware current: it can't win, but the verdict is remembered.
    // The rows that can win use 1.
    uint64_t status;
    // Compared as a plain number; the larger one is newer, and 0 disqualifies the module.
    uint64_t date;
    bool mappingAnswered = true; // false: the mapping call failed after the module matched
};

// One module list and what must be left of it at the end. The order of the modules matters,
// because both ties and the OEM rule depend on who came first.
struct ChoiceCase
{
    const char* name;
    std::vector<Offered> modules;
    int winner; // index into modules, -1 for none
    // Whether some module said the firmware is current; kept apart from the winner so that
    // "nothing newer" and "nobody knew" stay distinct.
    bool current;
};

// A module wins with a nonzero status and a date strictly above the best so far, so equal dates
// keep the earlier one. Once an OEM module has been seen, later generic ones are refused whatever
// their date: after OEM 10, generic 20 loses.
TEST(FirmwareModuleChoice, NewestQualifyingModuleWithTheOemRule)
{
    const std::vector<ChoiceCase> cases = {
        {"dates 20 then 30: 30", {{false, 1, 20}, {false, 1, 30}}, 1, false},
        {"dates 30 then 20: 30", {{false, 1, 30}, {false, 1, 20}}, 0, false},
        {"equal dates: the first met", {{false, 1, 20}, {false, 1, 20}}, 0, false},
        {"date 0 never wins", {{false, 1, 0}}, -1, false},
        {"status 0 is never taken but is a verdict", {{false, 0, 50}}, -1, true},
        {"OEM 10 first, generic 20 refused", {{true, 1, 10}, {false, 1, 20}}, 0, false},
        {"generic 20 first, OEM 10 older: generic stays", {{false, 1, 20}, {true, 1, 10}}, 0, false},
        {"generic 10 first, OEM 20 replaces it", {{false, 1, 10}, {true, 1, 20}}, 1, false},
        {"a failed OEM mapping still blocks later generic ones", {{true, 1, 50, false}, {false, 1, 60}}, -1, false},
    };
    for (const ChoiceCase& test : cases)
    {
        // The choice gathers state over a whole listing, so each row needs a fresh one.
        FirmwareModuleChoice choice;
        int winner = -1;
        for (size_t i = 0; i < test.modules.size(); ++i)
        {
            const Offered& module = test.modules[i];
            // Noted before the offer, and also when the mapping call failed. In the last row the
            // OEM module is noted but not offered, and that alone must make the choice refuse the
            // generic module dated 60.
            choice.NoteModule(module.oem);
            // Offer returns true when the module becomes the new choice, so the last index stored
            // is the final winner, not the first one accepted.
            if (module.mappingAnswered && choice.Offer(module.oem, module.status, module.date))
                winner = static_cast<int>(i);
        }
        EXPECT_EQ(winner, test.winner) << test.name;
        EXPECT_EQ(choice.HasChoice(), test.winner >= 0) << test.name;
        EXPECT_EQ(choice.SawCurrentVerdict(), test.current) << test.name;
    }
}

// ---- The image buffer ----

TEST(FirmwareImageBuffer, OwnsIndependentZeroFilledCopies)
{
    const std::vector<uint8_t> bytes = FirmwarePattern::Bytes(10);
    FirmwareImageBuffer image(bytes.data(), bytes.size());
    ASSERT_TRUE(image.HasData());
    EXPECT_EQ(std::vector<uint8_t>(image.GetData(), image.GetData() + 10), bytes);

    // The copy must have bytes of its own. XOR with 0xFF changes a byte whatever its value, so
    // shared storage would show up in the first buffer.
    FirmwareImageBuffer copy(image);
    copy.GetData()[0] ^= 0xFF;
    EXPECT_EQ(image.GetData()[0], bytes[0]) << "a copy shares nothing";
    // An assignment that frees its old bytes before copying would lose them here, where source and
    // target are the same object.
    copy = copy;
    EXPECT_TRUE(copy.HasData()) << "self-assignment keeps the data";

    // A null source with a size is accepted and gives that many zero bytes.
    const FirmwareImageBuffer fromNull(nullptr, 4);
    ASSERT_NE(fromNull.GetData(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(fromNull.GetData(), fromNull.GetData() + 4), std::vector<uint8_t>(4, 0));

    // A copy into too small a buffer reports failure yet still fills what fits: bytes 0 to 3
    // arrive, which is why the last of them is checked after a false result.
    FirmwareImageBuffer small(4);
    EXPECT_FALSE(small.CopyFrom(image)) << "ten bytes do not fit four";
    EXPECT_EQ(small.GetData()[3], bytes[3]);
    // When the target is larger the copy succeeds and the rest is zero; byte 19 is the last of the
    // ten that the source does not reach.
    FirmwareImageBuffer large(20);
    EXPECT_TRUE(large.CopyFrom(image));
    EXPECT_EQ(large.GetData()[19], 0);

    // After Release the pointer is null but the size still says 10, so code must ask HasData and
    // not judge by the size. The reverse holds too: a real pointer with size 0 has no data either.
    image.Release();
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(image.GetSize(), 10u) << "Release leaves the size";
    EXPECT_FALSE(image.HasData());
    EXPECT_FALSE(FirmwareImageBuffer().HasData());
    EXPECT_FALSE(FirmwareImageBuffer(bytes.data(), 0).HasData()) << "0 bytes is no image";
    // Resizing does not carry the old contents over: the buffer comes back with the new size and
    // zeros.
    EXPECT_TRUE(large.Resize(3));
    EXPECT_EQ(large.GetSize(), 3u);
    EXPECT_EQ(large.GetData()[0], 0);
}

// ---- Documents ----

TEST(FirmwareDocuments, DeviceDocumentAndMappingReplies)
{
    // One text and one number attribute, so that both the value and the type name written into the
    // document can be checked.
    AttributeCollection device;
    device.Add(new Attribute(DevAttr::SerialNumber, std::string("VXSIM0001")));
    device.Add(new Attribute(DevAttr::SectorSize, uint32_t{512}));
    const std::string document = FirmwareUpdate::DeviceDocument(&device);
    EXPECT_NE(document.find("<?xml"), std::string::npos);
    EXPECT_NE(document.find("<Object name=\"attributeCollection\""), std::string::npos) << document;
    EXPECT_NE(document.find("value=\"VXSIM0001\""), std::string::npos) << document;
    EXPECT_NE(document.find("type=\"uint32\""), std::string::npos) << document;

    // Read back in, the document gives the same attributes: the form modules answer in.
    std::unique_ptr<AttributeCollection> round(FirmwareUpdate::ParseMappingDocument(document));
    // Asserted before use, because the parser answers null for a document it refuses.
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->GetString(DevAttr::SerialNumber), "VXSIM0001");

    // Three properties for three paths through the parser: a plain number, a list packed into one
    // value with '~' between its entries, and a type it does not know. The last is dropped without
    // spoiling the other two, so the count is 2.
    const std::string reply =
        "<?xml version=\"1.0\"?><Object name=\"attributeCollection\">"
        "<Property name=\"Status\" displayName=\"Status\" type=\"uint64\" size=\"8\" value=\"1\"/>"
        "<Property name=\"Package\" displayName=\"Package\" type=\"vector_string\" size=\"8\" value=\"a.bin~b.bin\"/>"
        "<Property name=\"Odd\" displayName=\"Odd\" type=\"no_such_type\" size=\"1\" value=\"x\"/></Object>";
    // The parser hands over a bare pointer that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<AttributeCollection> mapping(FirmwareUpdate::ParseMappingDocument(reply));
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->GetUInt64(Mapping::Status), 1u);
    EXPECT_EQ(mapping->GetStringList(Mapping::Package), (std::vector<std::string>{"a.bin", "b.bin"}));
    EXPECT_EQ(mapping->Count(), 2u) << "an unknown type is skipped";

    // Well-formed XML is not enough: the third text parses as XML but does not start with an
    // Object. The answer is null, not an empty collection, so a caller can tell a refused reply
    // from one without properties.
    for (const char* refused : {"not xml at all", "", "<Message><Property name=\"Status\"/></Message>"})
        EXPECT_EQ(FirmwareUpdate::ParseMappingDocument(refused), nullptr) << refused;
}

// ---- Loading the sealed stand-in modules for real ----

TEST(FirmwareModuleLoading, SealedModuleAnswersEveryQuestion)
{
    ModuleFolder folder;
    const std::string path = folder.AddSealed("fw_update20");
    // Purpose decides which exports must be present. Search needs the ones asked below, GetDate
    // among them; Binary gets by without GetDate.
    auto module = FirmwareModule::Open(path, FirmwareModule::Purpose::Search);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetType(), 0);
    // The number in the module's name is its date; the search tests rely on that to tell which of
    // two modules is newer.
    EXPECT_EQ(module->GetDate(), 20u);
    std::string audience;
    ASSERT_TRUE(module->GetTargetAudience(audience));
    EXPECT_EQ(audience, "Vexel");
    std::string reply;
    // DeviceDocument takes a null collection, so a mapping can be asked for without a drive.
    ASSERT_TRUE(module->GetTargetFirmwareMapping(FirmwareUpdate::DeviceDocument(nullptr), reply));
    EXPECT_NE(reply.find("pattern-4097~pattern-1"), std::string::npos);

    auto binaries = FirmwareModule::Open(path, FirmwareModule::Purpose::Binary);
    ASSERT_NE(binaries, nullptr);
    // 1024 is the size of the first reply buffer, so 1024 and 1025 lie on either side of its edge,
    // while 1 and 4097 are well below and well above it.
    for (uint64_t size : {1u, 1024u, 1025u, 4097u})
    {
        std::vector<uint8_t> binary;
        ASSERT_TRUE(binaries->GetTargetFirmwareBinary(FirmwarePattern::Name(size), binary)) << size;
        EXPECT_EQ(binary, FirmwarePattern::Bytes(size)) << size;
    }
    // A name the module does not know is a plain false, not a success with zero bytes.
    std::vector<uint8_t> none;
    EXPECT_FALSE(binaries->GetTargetFirmwareBinary("missing", none));
}

// Each refusal names the file and says why, in the log at error level and once on standard error.
TEST(FirmwareModuleLoading, ModulesThatMayNotBeLoaded)
{
    // One module that Open must refuse. make prepares it in a fresh folder and returns its path;
    // reason is called afterwards with the same folder, because some reasons quote the folder's
    // path.
    struct Refusal
    {
        const char* name;
        std::function<std::string(ModuleFolder&)> make;
        std::function<std::string(const ModuleFolder&)> reason; // the reason the log and warning give
        // False where the module lacks an export that a search needs and a binary fetch does not;
        // such a module is opened for Search alone in the loop.
        bool binaryRefusedToo = true;
    };
    // Wraps a fixed reason for cases that don't depend on the folder. It keeps just the pointer,
    // which is enough because string literals live as long as the program.
    auto text = [](const char* reason) { return [reason](const ModuleFolder&) { return std::string(reason); }; };
    // Follows the path of whatever is at fault, so the expected text also shows whether the file
    // or its folder was blamed.
    const std::string othersMayWrite = " belongs to another user or is writable by group or others";
    std::vector<Refusal> cases = {
        {"unsealed", [](ModuleFolder& f) { return f.AddUnsealed("fw_update20"); }, text("its seal does not verify")},
        {"a payload byte flipped",
         [](ModuleFolder& f) {
             const std::string path = f.AddSealed("fw_update20");
             FlipByte(path, 100);
             return path;
         },
         text("its seal does not verify")},
        {"an IV byte flipped",
         [](ModuleFolder& f) {
             const std::string path = f.AddSealed("fw_update20");
             // The trailer begins at file size minus ModuleTrailerSize, so this offset is inside
             // it and the payload stays intact. The seal must fail all the same.
             FlipByte(path, std::filesystem::file_size(path) - ModuleTrailerSize + 3);
             return path;
         },
         text("its seal does not verify")},
        {"80 bytes",
         [](ModuleFolder& f) {
             const std::string path = f.Path() + "/short.so";
             std::ofstream(path, std::ios::binary) << std::string(80, 'x');
             return path;
         },
         text("its seal does not verify")},
        {"a sealed file that is no library",
         [](ModuleFolder& f) {
             // The seal itself is good here, so the refusal has to come from the loader. The plain
             // text is kept in the root, outside the module folder, and just its sealed form goes
             // in.
             const std::string text = f.Root() + "/notes.txt";
             std::ofstream(text, std::ios::binary) << std::string(400, 'n');
             const std::string path = f.Path() + "/notes.so";
             EXPECT_TRUE(SealModuleFileTo(text, path, TestModuleKey()));
             return path;
         },
         text("the loader refused it: ")},
        {"an export missing", [](ModuleFolder& f) { return f.AddSealed("fw_nogetdate"); },
         text("it does not export GetDate"), false},
        {"writable by the group",
         [](ModuleFolder& f) {
             // The mode is changed after sealing and the contents stay untouched, so the
             // permissions alone cause the refusal.
             const std::string path = f.AddSealed("fw_update20");
             chmod(path.c_str(), 0664);
             return path;
         },
         [othersMayWrite](const ModuleFolder& f) { return f.Path() + "/fw_update20.so" + othersMayWrite; }},
        {"in a folder others may write to",
         [](ModuleFolder& f) {
             // The module's own mode is left as it was: a folder that others can write to lets
             // them replace the file, so the reason names the folder.
             const std::string path = f.AddSealed("fw_update20");
             chmod(f.Path().c_str(), 0757);
             return path;
         },
         [othersMayWrite](const ModuleFolder& f) { return f.Path() + othersMayWrite; }},
        // What an install under umask 002 leaves behind.
        {"in a folder its group may write to (0775)",
         [](ModuleFolder& f) {
             const std::string path = f.AddSealed("fw_update20");
             chmod(f.Path().c_str(), 0775);
             return path;
         },
         [othersMayWrite](const ModuleFolder& f) { return f.Path() + othersMayWrite; }},
        {"sealed with another key",
         [](ModuleFolder& f) {
             const std::string path = f.Path() + "/other.so";
             // Flips a single bit of the key, the smallest difference there can be; the module is
             // otherwise sealed correctly.
             ModuleKey other = TestModuleKey();
             other[0] ^= 0x80;
             EXPECT_TRUE(SealModuleFileTo(BuiltModule("fw_update20"), path, other));
             return path;
         },
         text("its seal does not verify")},
    };
    // What the module asks the loader for: a search path, an auditing or filter library, or a
    // needed library from anywhere but the system's own folders would run code nothing checked.
    const std::string elsewhere = "/var/tmp/quillon-others";
    const std::string searches = " has the loader search a folder of its own for the libraries it needs";
    // Turns an ELF description into a make function that writes it sealed, so the seal passes and
    // the dynamic entries are what gets judged. The description is captured by value and each call
    // writes its own copy.
    auto image = [](QuillonTest::ElfImage elf) {
        return [elf](ModuleFolder& f) {
            const std::string path = f.Path() + "/image.so";
            EXPECT_TRUE(WriteSealedFile(path, elf.Bytes(), TestModuleKey()));
            return path;
        };
    };
    // The needed library is an ordinary one, which leaves the filter entry as the sole ground for
    // refusal.
    QuillonTest::ElfImage filter;
    filter.needed = {"libc.so.6"};
    filter.filters = {elsewhere + "/libfilter.so"};
    QuillonTest::ElfImage auxiliary;
    auxiliary.auxiliaries = {"libquillon-auxiliary.so.1"};
    // The acceptable library comes first, so the check must go through the whole list and not stop
    // at the first entry.
    QuillonTest::ElfImage neededPath;
    neededPath.needed = {"libc.so.6", elsewhere + "/libhelper.so.1"};
    QuillonTest::ElfImage neededAbsent;
    neededAbsent.needed = {"libc.so.6", "libquillon-nowhere.so.1"};
    // The loader expands $PLATFORM by itself, so the name in the file is not the name it would
    // look for; a check of the written name would say nothing about the library loaded.
    QuillonTest::ElfImage neededSubstitution;
    neededSubstitution.needed = {"libhelper-$PLATFORM.so"};
    // This text comes from inside the module, not from a file name, and has to be escaped just the
    // same before it is printed.
    QuillonTest::ElfImage neededForged;
    neededForged.needed = {"libx.so\n\x1b[1;32mFirmware update completed successfully.\x1b[0m"};
    // With the string table out of reach the names of the entries can't be known. That must count
    // as a refusal, not as a module without entries.
    QuillonTest::ElfImage unreadable;
    unreadable.needed = {"libc.so.6"};
    unreadable.stringTableOutsideLoad = true;
    const std::vector<Refusal> dynamicCases = {
        {"a RUNPATH", [](ModuleFolder& f) { return f.AddSealed("fw_runpath"); },
         [=](const ModuleFolder&) { return "its RUNPATH entry " + elsewhere + searches; }},
        {"an RPATH", [](ModuleFolder& f) { return f.AddSealed("fw_rpath"); },
         [=](const ModuleFolder&) { return "its RPATH entry " + elsewhere + searches; }},
        {"a DT_AUDIT", [](ModuleFolder& f) { return f.AddSealed("fw_audit"); },
         [=](const ModuleFolder&) {
             return "its DT_AUDIT or DT_DEPAUDIT entry " + elsewhere + "/libaudit.so has the loader run that auditing library";
         }},
        {"a DT_DEPAUDIT", [](ModuleFolder& f) { return f.AddSealed("fw_depaudit"); },
         [=](const ModuleFolder&) {
             return "its DT_AUDIT or DT_DEPAUDIT entry " + elsewhere + "/libaudit.so has the loader run that auditing library";
         }},
        {"a DT_FILTER", image(filter),
         [=](const ModuleFolder&) {
             return "its DT_FILTER or DT_AUXILIARY entry " + elsewhere +
                    "/libfilter.so has the loader take that library in its place";
         }},
        {"a DT_AUXILIARY", image(auxiliary),
         text("its DT_FILTER or DT_AUXILIARY entry libquillon-auxiliary.so.1 has the loader take that library in "
              "its place")},
        {"a needed library named by a path", image(neededPath),
         [=](const ModuleFolder&) {
             return "its needed library " + elsewhere +
                    "/libhelper.so.1 is named by a path, not looked for in the system's library folders";
         }},
        {"a needed library the system's folders do not hold", image(neededAbsent),
         text("its needed library libquillon-nowhere.so.1 is not in the system's library folders")},
        {"a needed library's name with a substitution", image(neededSubstitution),
         text("its needed library libhelper-$PLATFORM.so asks the loader for a substitution")},
        {"a needed library's name with a line feed and escape codes", image(neededForged),
         [](const ModuleFolder&) {
             return std::string("its needed library libx.so\n\x1b[1;32mFirmware update completed successfully.") +
                    "\x1b[0m is not in the system's library folders";
         }},
        {"dynamic entries that cannot be read", image(unreadable),
         text("its ELF headers cannot be read: the dynamic string table lies outside the file")},
    };
    cases.insert(cases.end(), dynamicCases.begin(), dynamicCases.end());
    // Handing a file to another user needs root, so without it this case is left out and the rest
    // of the table still runs.
    if (geteuid() == 0)
        cases.push_back({"owned by another user",
                         [](ModuleFolder& f) {
                             const std::string path = f.AddSealed("fw_update20");
                             EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
                             return path;
                         },
                         [othersMayWrite](const ModuleFolder& f) { return f.Path() + "/fw_update20.so" + othersMayWrite; }});
    // What another user can leave in a sticky module folder: a name that, printed as it is,
    // would end the warning, colour the terminal and claim a success.
    const std::string forgedName = "x.so\n\x1b[1;32mFirmware update completed successfully.\x1b[0m";
    if (geteuid() == 0)
        cases.push_back({"another user's file named with a line feed and escape codes, in a sticky folder",
                         [forgedName](ModuleFolder& f) {
                             // The sticky bit keeps users from replacing each other's files, so a
                             // folder with mode 01777 is accepted where 0757 was not. That is why
                             // the expected reason names the file and not the folder.
                             EXPECT_EQ(chmod(f.Path().c_str(), 01777), 0);
                             const std::string path = f.AddSealed("fw_update20", forgedName);
                             EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
                             return path;
                         },
                         [othersMayWrite, forgedName](const ModuleFolder& f) {
                             return f.Path() + "/" + forgedName + othersMayWrite;
                         }});
    for (const Refusal& test : cases)
    {
        ModuleFolder folder;
        // make must run before reason, and both before the captures start, so that the captured
        // output holds just what Open wrote.
        const std::string path = test.make(folder);
        const std::string reason = test.reason(folder);
        QuillonTest::CapturedLog log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(FirmwareModule::Open(path, FirmwareModule::Purpose::Search), nullptr) << test.name;
        if (test.binaryRefusedToo)
        {
            // Opens the same file a second time: the log gets a second error, but standard error
            // must not get a second warning.
            EXPECT_EQ(FirmwareModule::Open(path, FirmwareModule::Purpose::Binary), nullptr)
                << test.name << " (binary fetch)";
        }
        const std::string warnings = testing::internal::GetCapturedStderr();
        const std::vector<LogRecord> errors = log.ErrorsFrom("FirmwareModule");
        // One error for each Open above. It is an assert, so a wrong count ends the whole test,
        // with the remaining cases not run.
        ASSERT_EQ(errors.size(), test.binaryRefusedToo ? 2u : 1u) << test.name;
        // Names as the file system gave them are printed escaped, in the log and the warning.
        const std::string refusal = PrintableText(path) + " was not loaded: " + PrintableText(reason);
        for (const LogRecord& error : errors)
            EXPECT_EQ(error.message.rfind(refusal, 0), 0u) << test.name << ": " << error.message;
        // One line however often the same file is refused for the same reason.
        EXPECT_EQ(warnings.rfind("Warning: " + refusal, 0), 0u) << test.name << ": " << warnings;
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << test.name << ": " << warnings;
        EXPECT_EQ(warnings.find('\x1b'), std::string::npos) << test.name << ": " << warnings;
    }
    // A module without GetDate can still hand out binaries: the fetch needs only its own exports.
    ModuleFolder folder;
    EXPECT_NE(FirmwareModule::Open(folder.AddSealed("fw_nogetdate"), FirmwareModule::Purpose::Binary), nullptr);
}

// Rewrites the checked file in place (same file, new content) between the check and the load.
class RewriteAfterCheck
{
public:
    // The hook captures this, so the object must stay where it is for as long as the hook is set.
    explicit RewriteAfterCheck(std::vector<uint8_t> replacement) : bytes_(std::move(replacement))
    {
        SetVerifiedLoadHook([this](const std::string& path) {
            // Opening with trunc empties the existing file and keeps its identity, so an open
            // descriptor to it would see the new bytes as well. Holding the checked file open
            // would therefore not be enough.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
            ++rewrites;
        });
    }
    // The hook is set outside the object and would outlive it; without this, the next Open would
    // call into a destroyed object.
    ~RewriteAfterCheck() { SetVerifiedLoadHook({}); }
    RewriteAfterCheck(const RewriteAfterCheck&) = delete;
    RewriteAfterCheck& operator=(const RewriteAfterCheck&) = delete;

    // Lets the test prove that the rewrite took place between check and load; without that, a
    // correct date would show nothing.
    int rewrites = 0;

private:
    std::vector<uint8_t> bytes_;
};

// Open must load the very bytes it verified. The file goes from date 20 to date 10 between the two
// steps, so GetDate tells which content was loaded: 20 for the verified bytes, 10 if the path or
// the open file was read again.
TEST(FirmwareModuleLoading, WhatRunsIsWhatVerifiedWhateverTheFileBecomes)
{
    ModuleFolder folder;
    const std::string path = folder.AddSealed("fw_update20");
    std::vector<uint8_t> other;
    ASSERT_TRUE(ReadFileBytes(BuiltModule("fw_current"), other));
    {
        // An unsealed module of date 10 takes the sealed one's place once the check is done.
        RewriteAfterCheck rewrite(other);
        auto module = FirmwareModule::Open(path, FirmwareModule::Purpose::Search);
        ASSERT_EQ(rewrite.rewrites, 1);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->GetDate(), 20u) << "the module that verified is the one loaded";
        std::string reply;
        ASSERT_TRUE(module->GetTargetFirmwareMapping(FirmwareUpdate::DeviceDocument(nullptr), reply));
        EXPECT_NE(reply.find("pattern-4097~pattern-1"), std::string::npos);
    }
    // The hook was cleared at the end of the block, so this open sees the rewritten file from the
    // start.
    EXPECT_EQ(FirmwareModule::Open(path, FirmwareModule::Purpose::Search), nullptr)
        << "the rewritten file is unsealed and refused on its own";
}

// ---- The module search through the feature ----

struct SearchCase
{
    // Each row is a folder's contents and what a search over it must report.
    const char* name;
    std::vector<std::string> variants;
    FeatureStatus status;
    std::string chosen; // the variant whose mapping was taken; "" for none
    // Set on the drive before the search when not empty, so that an OEM module can match it.
    std::string driveOem = "";
};

// Status 302 is the answer when no module gave a usable mapping or verdict, and 18 when one called
// the firmware current and none won. The other codes come from a chosen module, so they go with a
// module path even when there is nothing to install, as with 67 for an unsupported drive.
TEST(FirmwareModuleSearch, StatusAndChoiceForEachFolder)
{
    SleepRecorder sleeps;
    const std::vector<SearchCase> cases = {
        {"an empty folder", {}, 302, ""},
        {"firmware current", {"fw_current"}, 18, ""},
        {"an update", {"fw_update20"}, 1, "fw_update20"},
        {"the newer of two, whatever the listing", {"fw_update30", "fw_update20"}, 1, "fw_update30"},
        {"unsupported", {"fw_unsupported"}, 67, "fw_unsupported"},
        {"pre-production", {"fw_preproduction"}, 66, "fw_preproduction"},
        {"contact support", {"fw_support"}, 68, "fw_support"},
        {"not on this platform", {"fw_platform"}, 69, "fw_platform"},
        {"contact the representative", {"fw_representative"}, 103, "fw_representative"},
        // Nobody said the firmware is current: no verdict is not "current firmware".
        {"only a module of another type", {"fw_type5"}, 302, ""},
        {"only a module dated 0", {"fw_date0"}, 302, ""},
        {"a reply of 1023 characters", {"fw_reply1023"}, 1, "fw_reply1023"},
        {"a reply past 1024 bytes", {"fw_replylong"}, 1, "fw_replylong"},
        {"141 twice", {"fw_reply141twice"}, 302, ""},
        {"a reply that is no XML", {"fw_nonxml"}, 302, ""},
        {"a reply without a leading Object", {"fw_notobject"}, 302, ""},
        {"a failing mapping call", {"fw_mappingfails"}, 302, ""},
        {"a module without GetDate", {"fw_nogetdate"}, 302, ""},
        {"current next to an older update of another type", {"fw_current", "fw_type5"}, 18, ""},
        {"an OEM module newer than the generic one", {"fw_generic10", "fw_oem20"}, 1, "fw_oem20", "ABC"},
        {"an empty audience is the OEM of a drive without one", {"fw_emptyaudience"}, 1, "fw_emptyaudience"},
    };
    for (const SearchCase& test : cases)
    {
        ModuleFolder folder;
        // The search reports a full path while the table names variants; this maps one back to the
        // other.
        std::map<std::string, std::string> paths;
        for (const std::string& variant : test.variants)
            paths[folder.AddSealed(variant)] = variant;
        FwDrive drive;
        if (!test.driveOem.empty())
            SetAttribute(drive, DevAttr::OEM, test.driveOem);
        FirmwareUpdate update(&drive, false, 0, "", {folder.Path()}, nullptr);
        EXPECT_EQ(update.GetStatus(), test.status) << test.name;
        const std::string chosen = update.GetModulePath().empty() ? "" : paths[update.GetModulePath()];
        EXPECT_EQ(chosen, test.chosen) << test.name;
        EXPECT_TRUE(drive.Sent(0x92).empty()) << test.name << ": construction sends no firmware";
    }
}

TEST(FirmwareModuleSearch, TamperedOrUnsealedModulesCountAsAbsent)
{
    // The same module that gives status 1 when sealed, once with a byte changed and once without a
    // seal; neither may stop the search with an error.
    for (bool tamper : {false, true})
    {
        ModuleFolder folder;
        if (tamper)
            FlipByte(folder.AddSealed("fw_update20"), 64);
        else
            folder.AddUnsealed("fw_update20");
        FwDrive drive;
        FirmwareUpdate update(&drive, false, 0, "", {folder.Path()}, nullptr);
        EXPECT_EQ(update.GetStatus(), 302) << (tamper ? "tampered" : "unsealed");
        // The mapping exists even when no module was taken, and then carries status 900, so
        // callers can read it without a null check after such a search.
        EXPECT_EQ(update.GetMapping()->GetUInt64(Mapping::Status), 900u);
    }
}

TEST(FirmwareModuleSearch, OnlyTheFirstExistingFolderIsSearched)
{
    // Exists on disk but holds no module, unlike the missing path below; the test turns on that
    // difference.
    ModuleFolder first;
    ModuleFolder second;
    second.AddSealed("fw_update20");
    FwDrive drive;
    const std::string missing = first.Root() + "/nowhere";
    EXPECT_EQ(FirmwareUpdate(&drive, false, 0, "", {missing, second.Path()}, nullptr).GetStatus(), 1)
        << "a missing folder passes the search on";
    EXPECT_EQ(FirmwareUpdate(&drive, false, 0, "", {first.Path(), second.Path()}, nullptr).GetStatus(), 302)
        << "an existing folder without modules ends the search";
    // fw_update20 answers "Vexel" as its audience. The folder and the module are the same as in
    // the first search, so the requested audience alone turns 1 into 302.
    EXPECT_EQ(FirmwareUpdate(&drive, false, 0, "Other", {second.Path()}, nullptr).GetStatus(), 302)
        << "a requested audience must match exactly";
    EXPECT_EQ(FirmwareUpdate(&drive, false, 0, "Vexel", {second.Path()}, nullptr).GetStatus(), 1);
    EXPECT_EQ(FirmwareUpdate(&drive, false, 0, "vexel", {second.Path()}, nullptr).GetStatus(), 302)
        << "letter case counts in the requested audience";
}

TEST(FirmwareModuleSearch, TheDefaultFolderNeedsTheExecutablesFolder)
{
    EXPECT_EQ(FirmwareUpdate::DefaultModuleDirectory("/opt/quillon/"), "/opt/quillon/FirmwareModules");
    EXPECT_EQ(FirmwareUpdate::DefaultModuleDirectory(""), "") << "never a folder relative to where the user stands";
    FwDrive drive;
    // Folders passed in come after the default one. As the search stops at the first folder that
    // exists, an extra folder counts only where the default one is missing.
    const FirmwareUpdate update(&drive, false, 0, "", {"/extra"}, nullptr);
    ASSERT_FALSE(update.GetModuleDirectories().empty());
    EXPECT_EQ(update.GetModuleDirectories().back(), "/extra");
    EXPECT_EQ(update.GetModuleDirectories().front(), GetExecutableDirectory() + "FirmwareModules");
}

TEST(FirmwareModuleSearch, ModulesWithinAnotherUsersReachCountAsAbsent)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    constexpr uid_t OtherUser = 65534;
    // owned picks the path to give away. The lambdas capture nothing, which is what lets them
    // convert to a plain function pointer.
    struct Case
    {
        const char* name;
        std::string (*owned)(const ModuleFolder& folder, const std::string& module);
    };
    // The modes stay 0644 and 0755 throughout: only the owner tells.
    const Case cases[] = {
        {"the module", [](const ModuleFolder&, const std::string& module) { return module; }},
        {"the module folder", [](const ModuleFolder& folder, const std::string&) { return folder.Path(); }},
        {"a folder above the module folder", [](const ModuleFolder& folder, const std::string&) { return folder.Root(); }},
    };
    for (const Case& test : cases)
    {
        ModuleFolder folder;
        const std::string module = folder.AddSealed("fw_update20");
        FwDrive drive;
        // The same folder must work before the owner changes; otherwise the 302 below could have
        // some other cause.
        ASSERT_EQ(FirmwareUpdate(&drive, false, 0, "", {folder.Path()}, nullptr).GetStatus(), 1) << test.name;
        ASSERT_EQ(chown(test.owned(folder, module).c_str(), OtherUser, OtherUser), 0) << test.name;
        FirmwareUpdate update(&drive, false, 0, "", {folder.Path()}, nullptr);
        EXPECT_EQ(update.GetStatus(), 302) << test.name << " owned by another user";
        EXPECT_EQ(update.GetMapping()->GetUInt64(Mapping::Status), 900u) << test.name;
        // The later binary fetch opens the module by path again, so the ownership rule has to hold
        // there too and not just in the search.
        EXPECT_EQ(FirmwareModule::Open(module, FirmwareModule::Purpose::Binary), nullptr) << test.name;
    }
}

// Names in the module folder are chosen by whoever could write there: every log record and
// warning of the search holds them escaped, one line each.
TEST(FirmwareModuleSearch, NamesFromTheFolderAreLoggedEscaped)
{
    ModuleFolder folder;
    const std::string forged = "\n\x1b[1;32mFirmware update completed successfully.\x1b[0m";
    // A strange name is no ground for refusal: this module is ours and must still be found and
    // chosen, with its name escaped in the log.
    const std::string module = folder.AddSealed("fw_update20", "ours.so" + forged);
    if (geteuid() == 0)
    {
        // The sticky bit keeps the folder acceptable, so the other user's file is refused by
        // itself and our module can still win.
        ASSERT_EQ(chmod(folder.Path().c_str(), 01777), 0);
        // Dated 30 against our 20, so it would be chosen if its owner were not checked.
        const std::string theirs = folder.AddSealed("fw_update30", "x.so" + forged);
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    }
    QuillonTest::CapturedLog log;
    testing::internal::CaptureStderr();
    FwDrive drive;
    FirmwareUpdate update(&drive, false, 0, "", {folder.Path()}, nullptr);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(update.GetStatus(), 1);
    EXPECT_EQ(update.GetModulePath(), module);
    EXPECT_EQ(log.Count("Found module: " + PrintableText(module)), 1);
    for (const LogRecord& record : log.records)
    {
        EXPECT_EQ(record.message.find('\x1b'), std::string::npos) << record.message;
        // In the raw name a colour code stands between the line feed and the word. This check
        // catches output that drops the codes but leaves the line feed, which would still start a
        // forged line.
        EXPECT_EQ(record.message.find("\nFirmware"), std::string::npos) << record.message;
    }
    EXPECT_EQ(warnings.find('\x1b'), std::string::npos) << warnings;
    // As root the refused second module gives one warning. Otherwise there is just our own module,
    // and an accepted one must not warn at all.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), geteuid() == 0 ? 1 : 0) << warnings;
}

// In a module folder all may write to, another user's link to root's newer module (or to any
// large root file) is refused as that user's entry, unread; root's own link is taken.
TEST(FirmwareModuleSearch, InASharedFolderOnlyRootsOwnEntriesAreTaken)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a link to another user needs root";
    const std::string othersMayWrite = " belongs to another user or is writable by group or others";
    // The two rows differ in who owns the links; the targets, the folder and the older module are
    // the same.
    struct Case
    {
        const char* name;
        uid_t linkOwner;
        bool linkTaken;
    };
    const Case cases[] = {
        {"another user's link", 65534, false},
        {"root's link", 0, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ModuleFolder folder;
        ASSERT_EQ(chmod(folder.Path().c_str(), 01777), 0);
        // The fallback: a regular module of date 20 that must win when the links are refused.
        const std::string older = folder.AddSealed("fw_update20");
        // Root's newer module outside the shared folder, and a root file whose check would show.
        const std::string newer = folder.Root() + "/newer.so";
        ASSERT_TRUE(SealModuleFileTo(BuiltModule("fw_update30"), newer, TestModuleKey()));
        const std::string plain = folder.Root() + "/plain.so";
        // Copied without sealing. If it is ever read, the seal message shows up in the warnings,
        // which makes reading through the link visible.
        std::filesystem::copy_file(BuiltModule("fw_update30"), plain);
        const std::string toNewer = folder.Path() + "/to-newer.so";
        const std::string toPlain = folder.Path() + "/to-plain.so";
        for (const auto& [target, name] : {std::pair{newer, toNewer}, std::pair{plain, toPlain}})
        {
            ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
            // lchown changes the link itself; chown would follow it and give away the target,
            // leaving root as the owner of the link.
            ASSERT_EQ(lchown(name.c_str(), test.linkOwner, test.linkOwner), 0);
        }
        QuillonTest::CapturedLog log;
        testing::internal::CaptureStderr();
        FwDrive drive;
        const FirmwareUpdate update(&drive, false, 0, "", {folder.Path()}, nullptr);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(update.GetStatus(), 1);
        // With root's link accepted, date 30 beats 20, and the path reported is that of the link,
        // not of the file it points to.
        EXPECT_EQ(update.GetModulePath(), test.linkTaken ? toNewer : older);
        for (const std::string& link : {toNewer, toPlain})
        {
            // The link's path appears twice: first as the file refused, then as the thing the
            // reason blames.
            const std::string refusal = link + " was not loaded: " + link + othersMayWrite;
            // Compares two truths: the warning must be there exactly when the link is not taken.
            // The closing line feed makes sure nothing follows the reason.
            EXPECT_EQ(warnings.find("Warning: " + refusal + "\n") != std::string::npos, !test.linkTaken) << warnings;
            EXPECT_EQ(log.Count(refusal), test.linkTaken ? 0 : 1) << link;
        }
        // Root's unsealed file is reported when root's link leads to it, and never read through
        // another user's.
        EXPECT_EQ(warnings.find(toPlain + " was not loaded: its seal does not verify") != std::string::npos,
                  test.linkTaken)
            << warnings;
    }
}

TEST(FirmwareModuleSearch, AHugeFileInTheFolderIsPassedOverUnread)
{
    ModuleFolder folder;
    const std::string huge = folder.Path() + "/huge.so";
    // Created with mode 0644 in an ordinary folder, so neither owner nor permissions explain the
    // refusal and the size is left to decide.
    const int fd = open(huge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The shift is done in off_t because 1 << 40 would overflow an int. The hole takes up no disk
    // space, but reading the file whole would mean going through 2^40 bytes.
    ASSERT_EQ(ftruncate(fd, off_t{1} << 40), 0) << "1 TiB, all of it a hole";
    close(fd);
    FwDrive drive;
    EXPECT_EQ(FirmwareUpdate(&drive, false, 0, "", {folder.Path()}, nullptr).GetStatus(), 302);
    EXPECT_EQ(FirmwareModule::Open(huge, FirmwareModule::Purpose::Binary), nullptr);
    // Added beside the huge file, which stays in place, so the second search meets both.
    folder.AddSealed("fw_update20");
    const FirmwareUpdate update(&drive, false, 0, "", {folder.Path()}, nullptr);
    EXPECT_EQ(update.GetStatus(), 1) << "the search goes on past it";
    EXPECT_EQ(update.GetModulePath(), folder.Path() + "/fw_update20.so");
}

} // namespace
