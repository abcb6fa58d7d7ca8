/*
 * Runs the firmware update feature against simulated drives and checks the status it ends with and
 * the commands that reached the drive. A test seals a module or writes a firmware file, shapes a
 * drive's attributes and replies, then builds a FirmwareUpdate, whose constructor already settles
 * eligibility, and calls Execute. The runner tests go through FirmwareUpdate::Runner instead, with
 * standard input replaced and standard output captured. Drives must be shaped before the update
 * object is built. The module key, the sleep function, std::cin and the recorded timeouts are
 * global to the process, so helper objects put them back or clear them.
 */
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "FirmwareTestSupport.h"
#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/FeatureRegistry.h"
#include "cli/Notification.h"
#include "cli/RunnerContext.h"
#include "cli/ToolInfo.h"
#include "cli/ZydCLI.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/DiscoveryFileSystem.h"
#include "core/AttributeCollection.h"
#include "core/FileDescriptor.h"
#include "features/maintenance/FirmwareMapping.h"
#include "features/maintenance/FirmwareUpdate.h"
#include "features/maintenance/SendFirmware_ATA.h"
#include "features/maintenance/SendFirmware_ATA_Tindrel.h"
#include "features/maintenance/SendFirmware_NVMe.h"
#include "features/maintenance/SendFirmware_SCSI.h"
#include "support/StdoutCapture.h"

using namespace FirmwareTest;
using QuillonTest::SimAtaReply;

namespace
{

// ATA command code of DOWNLOAD MICROCODE. Counting it in a drive's journal gives the number of
// segments sent and leaves identify and other commands out of the count.
constexpr uint8_t DownloadMicrocode = 0x92;

// A front end to print through and prompt with; it scans nothing.
struct Front
{
    Front()
    {
        options.ScanNVMeAdapters = false;
        options.ScanLsiAdapters = false;
        toolInfo.productName = "Quillon";
        toolInfo.programPath = "quillon";
        // The manager's file system root is a path under the temporary directory, which together
        // with the two switches above keeps the host's real adapters out of the test.
        cli = std::make_unique<ZydCLI>(&options, &registry, &toolInfo,
                                       new DeviceManagement::AdapterManager(
                                           options, DeviceManagement::DiscoveryFileSystem(::testing::TempDir() +
                                                                                          "quillon-fw-no-root")));
    }
    // The first three members are declared before cli because cli receives their addresses.
    // Members are destroyed in reverse order, so cli goes first and its pointers stay valid for
    // its whole life.
    DeviceManagement::DeviceOptions options;
    FeatureRegistry registry;
    ToolInfo toolInfo;
    std::unique_ptr<ZydCLI> cli;
};

// Standard input holding the answers for the life of the object.
struct Answers
{
    // Giving std::cin a new buffer also clears its error flags, so an end of input met in an
    // earlier run does not make the next prompt fail at once.
    explicit Answers(const std::string& text) : input(text), saved(std::cin.rdbuf(input.rdbuf())) {}
    // This body runs before input is destroyed, so std::cin is not left pointing at a dead buffer.
    ~Answers() { std::cin.rdbuf(saved); }
    // Must stay declared before saved: members are initialised in declaration order, and the
    // initialiser of saved already uses input's buffer.
    std::istringstream input;
    std::streambuf* saved;
};

struct RunOutcome
{
    FeatureStatus status;
    std::string output;
};

// Drives Runner once with canned prompt answers and returns its status with the text it printed.
// With the default empty answers, a prompt meets the end of input. The helpers are locals, so the
// sleep function and std::cin are back in place before the caller checks anything.
RunOutcome RunUpdate(std::vector<DeviceManagement::Device*> devices, const std::string& file, bool selected, bool force,
               const std::vector<std::string>& folders, const std::string& answers = "", bool withCli = true)
{
    SleepRecorder sleeps;
    Front front;
    Answers input(answers);
    RunnerContext context;
    // Created last, after the front end, so output from setting up the helpers does not mix with
    // what Runner prints.
    QuillonTest::StdoutCapture capture;
    const FeatureStatus status = FirmwareUpdate::Runner(devices, file, "", withCli ? front.cli.get() : nullptr,
                                                        context, selected, force, folders);
    return {status, capture.Text()};
}

// Steps on by one character after each hit, so overlapping matches count. A line of 76 equals
// signs holds a piece of 75 twice, which lets a count of 1 prove that the line is exactly 75 long.
size_t Count(const std::string& text, const std::string& piece)
{
    size_t found = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++found;
    return found;
}

// Puts the file in the folder's root, beside the module folder and not in it, so it is not among
// the modules. The name is fixed: a second call with the same folder overwrites the first file.
// The file disappears with the folder object.
std::string WriteFirmwareFile(const ModuleFolder& folder, uint64_t size)
{
    const std::string path = folder.Root() + "/fw.bin";
    const std::vector<uint8_t> bytes = FirmwarePattern::Bytes(size);
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete when the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// ---- Eligibility and the download class ----

TEST(FirmwareUpdateFeature, EligibilityAndDownloadClass)
{
    ModuleFolder folder;
    folder.AddSealed("fw_update20");
    // One drive shape with the status and the downloader the constructor must give for it. The
    // shape function runs on a fresh drive before the update is built.
    struct Case
    {
        const char* name;
        Protocol protocol;
        std::function<void(FwDrive&)> shape;
        FeatureStatus status;
        std::function<bool(SendFirmware*)> kind;
    };
    auto none = [](SendFirmware* d) { return d == nullptr; };
    // Status 1 means ready to execute. The refusals 4, 97, 45 and 136 leave no downloader, while
    // 98 still has one. The plain ATA row also excludes the Tindrel class, because a cast to
    // SendFirmware_ATA would accept a class derived from it.
    const std::vector<Case> cases = {
        {"ATA", Protocol::Ata, [](FwDrive&) {}, 1,
         [](SendFirmware* d) { return dynamic_cast<SendFirmware_ATA*>(d) && !dynamic_cast<SendFirmware_ATA_Tindrel*>(d); }},
        {"Tindrel", Protocol::Ata, [](FwDrive& d) { SetAttribute(d, DevAttr::Product, std::string("Tindrel")); }, 1,
         [](SendFirmware* d) { return dynamic_cast<SendFirmware_ATA_Tindrel*>(d) != nullptr; }},
        {"NVMe", Protocol::Nvme, [](FwDrive&) {}, 1,
         [](SendFirmware* d) { return dynamic_cast<SendFirmware_NVMe*>(d) != nullptr; }},
        {"SCSI", Protocol::Scsi, [](FwDrive&) {}, 1,
         [](SendFirmware* d) { return dynamic_cast<SendFirmware_SCSI*>(d) != nullptr; }},
        {"no answer", Protocol::Ata, [](FwDrive& d) { d.ata->SetTestDeviceResult(false); }, 4, none},
        {"RAID volume", Protocol::Ata, [](FwDrive& d) { SetAttribute(d, DevAttr::RAID, true); }, 97, none},
        {"another maker", Protocol::Ata, [](FwDrive& d) { SetAttribute(d, DevAttr::Vexel, false); }, 45, none},
        {"security enabled", Protocol::Ata, [](FwDrive& d) { SetAttribute(d, DevAttr::SecurityEnabled, true); }, 136,
         none},
        {"security enabled behind LSI", Protocol::Ata,
         [](FwDrive& d) {
             // Security alone gives 136 in the row above; with LSI set as well, the same drive is
             // ready.
             SetAttribute(d, DevAttr::SecurityEnabled, true);
             SetAttribute(d, DevAttr::LSI, true);
         },
         1, [](SendFirmware* d) { return d != nullptr; }},
        {"no DOWNLOAD MICROCODE", Protocol::Ata,
         [](FwDrive& d) { SetAttribute(d, DevAttr::DownloadMicrocodePossible, false); }, 98,
         [](SendFirmware* d) { return d != nullptr; }},
    };
    for (const Case& test : cases)
    {
        FwDrive drive(test.protocol);
        test.shape(drive);
        // No Execute here: status and downloader are both fixed by the end of the constructor.
        FirmwareUpdate update(&drive, false, 0, "", {folder.Path()}, nullptr);
        EXPECT_EQ(update.GetStatus(), test.status) << test.name;
        EXPECT_TRUE(test.kind(update.GetDownloader())) << test.name;
    }
}

// ---- Execute on one drive ----

TEST(FirmwareUpdateFeature, ModuleImagesReachTheDriveWithinTenSeconds)
{
    ModuleFolder folder;
    folder.AddSealed("fw_update20"); // "pattern-4097~pattern-1"
    // Takes over the sleep function before Execute, so the waits between download steps are noted
    // and take no time.
    SleepRecorder sleeps;
    FwDrive drive;
    // A value other than the 10 seconds expected for the download, so the test can tell a raised
    // timeout from the drive's own and see that it comes back.
    drive.SetTimeout(5);
    FirmwareUpdate update(&drive, false, 0, "", {folder.Path()}, nullptr);
    ASSERT_EQ(update.GetStatus(), 1);
    FwDrive::timeouts.clear();
    EXPECT_TRUE(update.Execute());
    EXPECT_EQ(update.GetStatus(), 0);
    EXPECT_EQ(update.GetState(), 0);
    EXPECT_EQ(update.GetProgress(), 100);
    const std::vector<SimCommand> segments = drive.Sent(DownloadMicrocode);
    ASSERT_EQ(segments.size(), 2u) << "one segment per image";
    const std::vector<uint8_t> first = Assemble({segments[0]});
    // ATA moves whole 512-byte blocks: 4097 bytes need 9 blocks, which is 4608 bytes. The
    // comparison therefore covers the 4097 image bytes and ignores the padding behind them.
    const std::vector<uint8_t> expected = FirmwarePattern::Bytes(4097);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), first.begin()));
    // The second image is a single byte, so byte 0 is the only part of this block that is
    // firmware.
    EXPECT_EQ(segments[1].dataOut[0], FirmwarePattern::ByteAt(0));
    for (size_t i = 0; i < drive.journal->size(); ++i)
    {
        // The 10 seconds are required of the download commands alone; other commands in the
        // journal may run under another timeout.
        if ((*drive.journal)[i].Opcode() == DownloadMicrocode)
        {
            EXPECT_EQ(FwDrive::timeouts[i], 10);
        }
    }
    EXPECT_EQ(drive.GetTimeout(), 5) << "the drive keeps its own timeout";
}

// Takes each case from the ready status to its final one. A bad file shows up in Execute and not
// in the constructor, which answers 1 even for a path that does not exist. The end is 0 for
// success, 10 when an image cannot be had, 19 for a refusal with the revision unchanged, and 136
// for the security case.
TEST(FirmwareUpdateFeature, VerdictOfEachFailure)
{
    ModuleFolder folder;
    folder.AddSealed("fw_update20");
    const std::string file = WriteFirmwareFile(folder, 1000);
    const std::string empty = folder.Root() + "/empty.bin";
    std::ofstream(empty).close();
    const std::string link = folder.Root() + "/fw-link.bin";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    struct Case
    {
        const char* name;
        std::string file; // "" for the modules form
        std::vector<std::string> folders;
        std::function<void(FwDrive&)> shape;
        FeatureStatus status;
        // Segments that reached the drive, refused ones included: the watcher journals a command
        // whatever the reply, so a refused download counts as 1.
        size_t segments;
    };
    const std::vector<Case> cases = {
        {"a file", file, {}, [](FwDrive&) {}, 0, 1},
        {"a link to a file", link, {}, [](FwDrive&) {}, 0, 1},
        {"an unreadable file", folder.Root() + "/absent.bin", {}, [](FwDrive&) {}, 10, 0},
        {"an empty file", empty, {}, [](FwDrive&) {}, 10, 0},
        {"a folder for a file", folder.Root(), {}, [](FwDrive&) {}, 10, 0},
        {"refused, revision unchanged", file, {},
         [](FwDrive& d) { d.ata->AddReply({DownloadMicrocode}, SimAtaReply::Abort()); }, 19, 1},
        {"refused, but the revision changed", file, {},
         [](FwDrive& d) {
             d.ata->AddReply({DownloadMicrocode}, SimAtaReply::Abort());
             // Replaces the watcher that FwDrive installed, so this one has to fill the journal
             // itself. Changing the identify page when the download arrives makes
             // re-identification read VR200002, and the update counts as done although the command
             // was aborted.
             d.ata->SetWatcher([journal = d.journal](QuillonTest::SimulatedDrive& drive, const SimCommand& command) {
                 journal->push_back(command);
                 if (command.Opcode() == DownloadMicrocode)
                     static_cast<QuillonTest::SimAtaDrive&>(drive).SetIdentify(
                         QuillonTest::IdentifyPages::SataSsd().FirmwareRevision("VR200002").Bytes());
             });
         },
         0, 1},
        {"refused on a Mavik drive with security", file, {},
         [](FwDrive& d) {
             // The same abort ends in 19 for an ordinary drive; the OEM and security attributes
             // set below turn the verdict into 136.
             d.ata->AddReply({DownloadMicrocode}, SimAtaReply::Abort());
             SetAttribute(d, DevAttr::OEM, std::string("Mavik"));
             SetAttribute(d, DevAttr::SecurityEnabled, true);
             // Needed to get as far as Execute: with security enabled and no LSI the constructor
             // itself answers 136, and the check for status 1 would fail.
             SetAttribute(d, DevAttr::LSI, true);
         },
         136, 1},
        {"a module binary that cannot be had", "", {}, [](FwDrive&) {}, 10, 1},
        {"a module reporting more bytes than its buffer", "", {}, [](FwDrive&) {}, 10, 0},
    };
    for (const Case& test : cases)
    {
        SleepRecorder sleeps;
        FwDrive drive;
        test.shape(drive);
        std::unique_ptr<FirmwareUpdate> update;
        if (!test.file.empty())
        {
            // File form of the constructor: the image comes from the given path and no module
            // folder is involved.
            update = std::make_unique<FirmwareUpdate>(&drive, false, test.file, nullptr);
        }
        else
        {
            // Lives inside the outer folder's lifetime, so it saves the test key as the previous
            // key and puts that back. Its files go at the end of this block, which is why Execute
            // and the checks run here and the loop continues from inside.
            ModuleFolder own;
            // The module is picked by words in the case's name, so renaming the case without "more
            // bytes" would quietly load fw_missingbinary instead.
            own.AddSealed(std::string(test.name).find("more bytes") != std::string::npos ? "fw_oversize"
                                                                                          : "fw_missingbinary");
            update = std::make_unique<FirmwareUpdate>(&drive, false, 0, "", std::vector<std::string>{own.Path()},
                                                      nullptr);
            ASSERT_EQ(update->GetStatus(), 1) << test.name;
            EXPECT_EQ(update->Execute(), test.status == 0) << test.name;
            EXPECT_EQ(update->GetStatus(), test.status) << test.name;
            EXPECT_EQ(drive.Sent(DownloadMicrocode).size(), test.segments) << test.name;
            continue;
        }
        ASSERT_EQ(update->GetStatus(), 1) << test.name;
        // Execute returns true exactly when the final status is 0, so each row needs just the
        // status.
        EXPECT_EQ(update->Execute(), test.status == 0) << test.name;
        EXPECT_EQ(update->GetStatus(), test.status) << test.name;
        EXPECT_EQ(update->GetState(), test.status == 0 ? 0 : 1) << test.name;
        EXPECT_EQ(drive.Sent(DownloadMicrocode).size(), test.segments) << test.name;
    }
}

// The names of the files in the watched folder that were opened (not path-only) since the last call.
std::vector<std::string> OpenedSince(int watch)
{
    std::vector<std::string> opened;
    // The bytes are read as inotify_event records, hence the alignment. The size leaves ample room
    // for an event with the longest file name, about 272 bytes, so a read is not refused for want
    // of space.
    alignas(inotify_event) char buffer[4096];
    for (;;)
    {
        const ssize_t got = read(watch, buffer, sizeof buffer);
        // With a non-blocking descriptor an empty queue makes read return -1, which is the normal
        // way out of the loop. Other read errors end it in the same way.
        if (got <= 0)
            return opened;
        for (ssize_t at = 0; at < got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // An event about the watched folder itself carries no name and has len 0, so it is
            // passed over.
            if ((event->mask & IN_OPEN) != 0 && event->len > 0)
                opened.emplace_back(event->name);
            // Records vary in length: the fixed part is followed by len bytes of name, padding
            // included. Stepping by the fixed size alone would land inside a name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// A firmware file is opened once and read from that descriptor, only when it is a regular file
// within the bound; anything else gives no image (10) and nothing is read or sent. A pipe or a
// device node is refused before it is opened at all: opening one can act by itself.
TEST(FirmwareUpdateFeature, FirmwareFilesThatAreNotRead)
{
    ModuleFolder folder;
    // Non-blocking is required by OpenedSince, which reads until nothing is left; a blocking
    // descriptor would hang there.
    const FileDescriptor watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE(watch.Get(), 0);
    // The watch covers entries directly in the root, where the test files are made. It does not
    // see opens of /dev/zero, which lies elsewhere.
    ASSERT_GE(inotify_add_watch(watch.Get(), folder.Root().c_str(), IN_OPEN), 0);
    // Makes a file of the given size without writing data: ftruncate extends it with a hole, so
    // even 1 TiB takes next to no disk space.
    auto sparse = [&folder](const std::string& name, uint64_t size) {
        const std::string path = folder.Root() + "/" + name;
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
        return path;
    };
    // No one holds the write end, so an ordinary blocking open for reading would stall the test
    // and not return an error.
    const std::string fifo = folder.Root() + "/fw.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::pair<const char*, std::string>> cases = {
        {"one byte past the bound", sparse("past.bin", FirmwareUpdate::MaximumImageFileSize + 1)},
        {"1 TiB, all of it a hole", sparse("huge.bin", uint64_t{1} << 40)},
        {"a pipe", fifo},
        {"a device", "/dev/zero"},
    };
    // A node of the zero device's number in the watched folder, so its opens are seen and are
    // this test's alone; on a file system mounted without devices an open would fail unseen.
    struct statvfs volume
    {
    };
    const std::string device = folder.Root() + "/fw.dev";
    if (geteuid() == 0 && statvfs(folder.Root().c_str(), &volume) == 0 && (volume.f_flag & ST_NODEV) == 0)
    {
        ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
        cases.push_back({"a device node", device});
    }
    else
    {
        std::cout << "no device node of the test's own: it needs root and a folder that allows devices\n";
    }
    // Whether this kernel tells a path-only open from a real one (the files just made are
    // drained first).
    OpenedSince(watch.Get());
    const int probe = open(fifo.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    close(probe);
    // The queue was emptied just before the probe, so any name found now comes from the path-only
    // open and shows that this kernel reports such opens.
    const bool pathOpensSeen = !OpenedSince(watch.Get()).empty();
    for (const auto& [name, path] : cases)
    {
        SleepRecorder sleeps;
        FwDrive drive;
        FirmwareUpdate update(&drive, false, path, nullptr);
        // The path has not been judged yet: even the pipe and the oversized files are ready at
        // this point, with no image held, and Execute is what refuses them.
        ASSERT_EQ(update.GetStatus(), 1) << name;
        ASSERT_TRUE(update.GetFirmwareBinaries().empty()) << name;
        EXPECT_FALSE(update.Execute()) << name;
        EXPECT_EQ(update.GetStatus(), 10) << name;
        EXPECT_TRUE(drive.Sent(DownloadMicrocode).empty()) << name;
        // Read in every round, even when the result is not checked, so that one case's events are
        // not charged to the next.
        const std::vector<std::string> opened = OpenedSince(watch.Get());
        // Only the pipe and the device node must stay unopened. A regular file may be opened
        // before its size rules it out, so its events are not held against it.
        if (!pathOpensSeen && (path == fifo || path == device))
        {
            EXPECT_TRUE(opened.empty()) << name << " was opened";
        }
    }
    // Placed after the loop, so the status and the absence of segments are checked on every
    // kernel; only the claim about opens is given up.
    if (pathOpensSeen)
        GTEST_SKIP() << "this kernel reports path-only opens as opens, so whether a pipe or a device node was "
                        "opened cannot be told here";
}

// Covers a drive with a second unit and the Halyx RAID exception. The module names two images, so
// two units take 2 x 2 = 4 segments, and a refusal of the very first segment leaves 1.
TEST(FirmwareUpdateFeature, MemberDrivesAndHalyx)
{
    ModuleFolder folder;
    folder.AddSealed("fw_halyx"); // "pattern-600~pattern-700"
    for (bool firstFails : {false, true})
    {
        SleepRecorder sleeps;
        FwDrive drive;
        auto* member = new FwDrive();
        member->journal = drive.journal; // one journal for both units
        // Assigning the journal above is not enough: the watcher set in FwDrive's constructor
        // still holds the old vector, so it has to be replaced for the member's commands to reach
        // the shared one.
        member->ata->SetWatcher([journal = drive.journal](QuillonTest::SimulatedDrive&, const SimCommand& c) {
            journal->push_back(c);
        });
        member->ata->SetIdentify(QuillonTest::IdentifyPages::SataSsd().FirmwareRevision("VR100001").Bytes());
        if (firstFails)
            drive.ata->AddReply({DownloadMicrocode}, SimAtaReply::Abort());
        // A member has no commands of the first unit: its segments are told apart by the path.
        drive.GetMemberDrives()->push_back(member);
        FirmwareUpdate update(&drive, false, 0, "", {folder.Path()}, nullptr);
        ASSERT_EQ(update.GetStatus(), 1);
        EXPECT_EQ(update.Execute(), !firstFails);
        const size_t segments = drive.Sent(DownloadMicrocode).size();
        EXPECT_EQ(segments, firstFails ? 1u : 4u) << "two images on each unit, or stop at the first";
    }
    // The recorders in the loop have each reset the sleep function on leaving their scope, so this
    // part needs its own.
    SleepRecorder sleeps;
    FwDrive halyx;
    // The module is the one used above with two images; this attribute alone cuts the update down
    // to the first.
    SetAttribute(halyx, DevAttr::HalyxNVMeRAID, true);
    FirmwareUpdate update(&halyx, false, 0, "", {folder.Path()}, nullptr);
    ASSERT_EQ(update.GetStatus(), 1);
    EXPECT_TRUE(update.Execute());
    const std::vector<SimCommand> segments = halyx.Sent(DownloadMicrocode);
    ASSERT_EQ(segments.size(), 1u) << "only the first image on Halyx RAID";
    EXPECT_EQ(segments[0].Current().Count, 2) << "600 bytes: two blocks";
}

// ---- The runner: prompts, selectors and the combined status ----

TEST(FirmwareUpdateRunner, SelectedDrivePromptForceAndFile)
{
    ModuleFolder folder;
    const std::string file = WriteFirmwareFile(folder, 700);
    {
        FwDrive drive;
        // No module folders are passed: with a file given, the update does not need a module to be
        // ready.
        const RunOutcome run = RunUpdate({&drive}, file, true, false, {}, "n\n");
        EXPECT_EQ(run.status, 81);
        EXPECT_NE(run.output.find("Proceed with the update? (Y|N): "), std::string::npos) << run.output;
        EXPECT_TRUE(drive.Sent(DownloadMicrocode).empty()) << "a declined update sends nothing";
        EXPECT_NE(run.output.find("Canceled."), std::string::npos);
    }
    for (bool force : {false, true})
    {
        FwDrive drive;
        // The answer is supplied in the forced round too, where it stays unread because force
        // leaves out the prompt.
        const RunOutcome run = RunUpdate({&drive}, file, true, force, {}, "y\n");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Count(run.output, "(Y|N)"), force ? 0u : 1u);
        EXPECT_NE(run.output.find("Given firmware binary: " + file + "\n"), std::string::npos);
        EXPECT_NE(run.output.find("Updating the drive's firmware...\n"), std::string::npos);
        EXPECT_NE(run.output.find("Firmware Update Successful.\nPlease reboot the system.\n"), std::string::npos);
        EXPECT_EQ(Count(run.output, "Completed successfully."), 1u);
        EXPECT_EQ(drive.Sent(DownloadMicrocode).size(), 1u);
    }
    {
        ModuleFolder empty;
        FwDrive drive;
        // With an empty module folder there is no mapping for the drive, so the run ends with 302
        // before any question is asked.
        const RunOutcome run = RunUpdate({&drive}, "", true, false, {empty.Path()}, "y\n");
        EXPECT_EQ(run.status, 302);
        EXPECT_EQ(Count(run.output, "(Y|N)"), 0u) << "nothing to ask about";
        EXPECT_TRUE(drive.journal->empty() || drive.Sent(DownloadMicrocode).empty());
    }
}

// Without a selector the run covers every drive in the list and, unless forced, asks about each
// one in turn. A firmware file is refused in that mode with 73 before any command goes to a drive.
TEST(FirmwareUpdateRunner, NoSelectorAsksForEveryDriveAndAFileNeedsOne)
{
    ModuleFolder folder;
    folder.AddSealed("fw_update20");
    const std::string file = WriteFirmwareFile(folder, 700);
    {
        FwDrive first;
        FwDrive second;
        const RunOutcome run = RunUpdate({&first, &second}, file, false, true, {folder.Path()});
        EXPECT_EQ(run.status, 73) << "a file is meant for one selected drive";
        EXPECT_TRUE(first.journal->empty());
        EXPECT_TRUE(second.journal->empty());
    }
    struct Case
    {
        const char* name;
        bool force;
        std::string answers;
        FeatureStatus status;
        size_t prompts;
        size_t updated; // drives that got segments
    };
    // Answers are used up in drive order. In the second row the first drive is updated and the
    // second declined, and the 81 of the declined drive becomes the status of the whole run.
    for (const Case& test : std::vector<Case>{{"both asked, both yes", false, "y\ny\n", 0, 2, 2},
                                              {"second declined", false, "y\nn\n", 81, 2, 1},
                                              {"forced", true, "", 0, 0, 2}})
    {
        FwDrive first;
        FwDrive second;
        const RunOutcome run = RunUpdate({&first, &second}, "", false, test.force, {folder.Path()}, test.answers);
        EXPECT_EQ(run.status, test.status) << test.name;
        EXPECT_EQ(Count(run.output, "Proceed with the update? (Y|N): "), test.prompts) << test.name;
        // One rule for the whole run and not one per drive; as Count also finds overlapping
        // matches, a longer rule would fail here.
        EXPECT_EQ(Count(run.output, std::string(75, '=')), 1u) << test.name;
        const size_t updated = (first.Sent(DownloadMicrocode).empty() ? 0 : 1) +
                               (second.Sent(DownloadMicrocode).empty() ? 0 : 1);
        EXPECT_EQ(updated, test.updated) << test.name;
    }
    FwDrive none;
    std::vector<DeviceManagement::Device*> nothing;
    // An empty list has two meanings: with no selector there are no drives at all, 274, while with
    // a selector nothing was chosen, 73.
    EXPECT_EQ(RunUpdate(nothing, "", false, true, {}).status, 274);
    EXPECT_EQ(RunUpdate(nothing, "", true, true, {}).status, 73);
}

TEST(FirmwareUpdateRunner, CombinedStatusOverEveryDrive)
{
    // One folding step: result is the status gathered so far, drive the status of the next drive,
    // and afterRun picks the function for a drive that was executed or for one that was not ready.
    struct Case
    {
        FeatureStatus result;
        FeatureStatus drive;
        bool afterRun;
        FeatureStatus combined;
    };
    // After a run, 45 survives a later 0 or 19, whereas 98 and 136 give way to 86 and 85. For
    // drives not ready, 66 is folded into 18 and 19 is kept over 18. The pair 0 and 4 shows why
    // there are two functions: it gives 0 for a drive not ready but 4 after a run.
    const std::vector<Case> cases = {
        {18, 0, true, 0},    {0, 0, true, 0},     {45, 0, true, 45},  {18, 19, true, 19}, {0, 19, true, 19},
        {98, 86, true, 86},  {136, 85, true, 85}, {45, 19, true, 45}, {0, 18, false, 18}, {0, 66, false, 18},
        {19, 18, false, 19}, {0, 45, false, 45},  {45, 18, false, 45}, {0, 97, false, 97}, {0, 4, false, 0},
        {18, 302, false, 18},
        // A failure after a ready drive never leaves 0, whatever its code.
        {0, 4, true, 4},     {18, 10, true, 10},  {0, 81, true, 81},  {0, 136, true, 136}, {18, -5, true, -5},
    };
    for (const Case& test : cases)
    {
        const FeatureStatus combined = test.afterRun ? FirmwareUpdate::CombineAfterRun(test.result, test.drive)
                                                     : FirmwareUpdate::CombineNotReady(test.result, test.drive);
        EXPECT_EQ(combined, test.combined) << test.result << " + " << test.drive << (test.afterRun ? " run" : " ready");
    }
    // Through the runner: a current drive, then a failing update.
    ModuleFolder current;
    current.AddSealed("fw_current");
    // Built second and destroyed first, so the key is unwound in the right order: this folder puts
    // back the test key, then the other one the original.
    ModuleFolder update;
    update.AddSealed("fw_update20");
    FwDrive upToDate;
    FwDrive failing;
    failing.ata->AddReply({DownloadMicrocode}, SimAtaReply::Abort());
    SleepRecorder sleeps;
    RunnerContext context;
    std::vector<DeviceManagement::Device*> list{&upToDate};
    // There is no front end here, so force is set to leave out the prompt.
    EXPECT_EQ(FirmwareUpdate::Runner(list, "", "", nullptr, context, false, true, {current.Path()}), 18);
    list = {&failing};
    EXPECT_EQ(FirmwareUpdate::Runner(list, "", "", nullptr, context, false, true, {update.Path()}), 19);
}

TEST(FirmwareUpdateRunner, CommandLineOptionAndMessageInterface)
{
    std::unique_ptr<CLIParser> parser(FirmwareUpdate::GetCLI());
    ASSERT_EQ(parser->GetParameters().size(), 1u);
    const CLIParameter* option = parser->GetParameters()[0];
    EXPECT_EQ(option->GetName(), "-firmware_update");
    EXPECT_EQ(option->GetType(), CLIType::Optional);
    EXPECT_EQ(option->GetGroup(), CLIGroup::Feature);
    // The first entry of the descriptions and of the examples is an empty string; the real text
    // starts at index 1.
    EXPECT_EQ(option->GetDescriptions(),
              (std::vector<std::string>{"", "Update the firmware of the selected drive (if possible)."}));
    EXPECT_EQ(option->GetExamples(),
              (std::vector<std::string>{"", "-drive_index 1 -firmware_update",
                                        "-drive_index 1 -firmware_update firmwareBinaryFile.bin"}));
    ASSERT_EQ(option->GetArguments().size(), 1u);
    EXPECT_EQ(option->GetArguments()[0].GetName(), "[filename]");
    delete option;

    ModuleFolder folder;
    folder.AddSealed("fw_update20");
    FwDrive drive;
    // Without a device the general descriptor is returned; with one, the drive's eligibility
    // decides whether there is a descriptor at all.
    std::unique_ptr<XmlMessaging::Object> descriptor(FirmwareUpdate::GetCimMethod(nullptr));
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetProperty("name"), "FirmwareUpdate");
    EXPECT_EQ(descriptor->GetProperty("prompt"), "True");
    FwDrive other;
    SetAttribute(other, DevAttr::Vexel, false);
    EXPECT_EQ(FirmwareUpdate::GetCimMethod(&other), nullptr) << "not offered for another maker's drive";
    // For a drive it may run on, one "status" list carries the probe's status.
    std::unique_ptr<XmlMessaging::Object> offered(FirmwareUpdate::GetCimMethod(&drive));
    ASSERT_NE(offered, nullptr);
    ASSERT_EQ(offered->Lists.size(), 1u);
    EXPECT_EQ(offered->Lists[0]->GetProperty("type"), "status");
    ASSERT_EQ(offered->Lists[0]->Objects.size(), 1u);
    ASSERT_EQ(offered->Lists[0]->Objects[0]->Properties.size(), 1u);
    EXPECT_EQ(offered->Lists[0]->Objects[0]->Properties[0]->GetProperty("type"), "uint8");
    // The expected text comes from an update built here without module folders and not from a
    // fixed number, so it follows whatever status the constructor gives this drive.
    EXPECT_EQ(offered->Lists[0]->Objects[0]->Properties[0]->Value,
              std::to_string(FirmwareUpdate(&drive, false, 0, "", {}, nullptr).GetStatus()));

    RunnerContext context;
    // The callback below captures nothing, so the variables it writes to need static storage.
    static int notices = 0;
    static std::string noticeText;
    // Statics outlive the test body, so a repeated run in the same process would otherwise start
    // from the old count.
    notices = 0;
    context.notify = [](void*, Notification* notification) {
        ++notices;
        noticeText = notification->GetAttribute()->GetString();
    };
    context.objectPathBase = "host";
    auto* request = new XmlMessaging::Message();
    // CheckUpdateCIM takes no folder argument; the module folder reaches it through this named
    // property of the request.
    auto* directory = new XmlMessaging::Property();
    directory->SetProperty("name", "FirmwareModulesDirectories");
    directory->Value = folder.Path();
    request->Properties.push_back(directory);
    context.request = request;
    std::unique_ptr<XmlMessaging::Property> answer(
        FirmwareUpdate::CheckUpdateCIM(&context, DevAttr::FirmwareUpdateAvailable, &drive));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetProperty("status"), "0");
    EXPECT_EQ(answer->Value, "VX20") << "the mapping's Destination";
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(noticeText, "VX20");
    EXPECT_TRUE(drive.Sent(DownloadMicrocode).empty()) << "a check sends no firmware";
    // The context holds a plain pointer to the request, so the test frees it itself, after the
    // last call that can use it.
    delete request;
}

} // namespace

namespace
{

// Mapping source for the embedded form, used in place of a module. It builds a new collection on
// each call and answers null when there are no device attributes.
AttributeCollection* EmbeddedMapping(AttributeCollection* deviceAttributes)
{
    if (deviceAttributes == nullptr)
        return nullptr;
    auto* mapping = new AttributeCollection();
    mapping->Add(new Attribute(FirmwareMapping::Attr::Status, uint64_t{1}));
    // The order of the names is the order of sending: the first is an image EmbeddedBinary knows,
    // the second one it does not, which makes the update stop halfway.
    mapping->Add(new Attribute(FirmwareMapping::Attr::Package, std::vector<std::string>{"pattern-1500", "empty"}));
    return mapping;
}

// Looks an image up by name. An unknown name gives null and sets the size to 0, so the caller does
// not read a stale length.
uint8_t* EmbeddedBinary(const std::string& name, uint32_t* size)
{
    // Static, so the returned pointer stays valid after the call; the vector keeps ownership and
    // the caller must not free it.
    static const std::vector<uint8_t> image = FirmwarePattern::Bytes(1500);
    if (name != "pattern-1500")
    {
        *size = 0;
        return nullptr;
    }
    *size = static_cast<uint32_t>(image.size());
    // The cast is there for the signature alone: the vector is const, so writing through the
    // pointer would be undefined behaviour.
    return const_cast<uint8_t*>(image.data());
}

TEST(FirmwareUpdateFeature, EmbeddedSource)
{
    SleepRecorder sleeps;
    FwDrive drive;
    FirmwareUpdate update(&drive, false, &EmbeddedMapping, &EmbeddedBinary, nullptr);
    ASSERT_EQ(update.GetStatus(), 1);
    EXPECT_FALSE(update.Execute()) << "the second binary is not there";
    EXPECT_EQ(update.GetStatus(), 10);
    const std::vector<SimCommand> segments = drive.Sent(DownloadMicrocode);
    ASSERT_EQ(segments.size(), 1u) << "the first image went out before the missing one stopped the update";
    const std::vector<uint8_t> expected = FirmwarePattern::Bytes(1500);
    // The 1500 bytes travel as 3 blocks, 1536 bytes, so the comparison below stops at the length
    // of the image.
    const std::vector<uint8_t> sent = Assemble(segments);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sent.begin()));

    FwDrive other;
    EXPECT_EQ(FirmwareUpdate(&other, false, nullptr, nullptr, nullptr).GetStatus(), 302)
        << "no mapping function: no mapping";
}

} // namespace
