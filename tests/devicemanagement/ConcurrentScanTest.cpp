// The scan identifies drives side by side; what it produces must be what a sequential scan
// gives, whatever order the drives answer in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceCollection.h"
#include "devicemanagement/DeviceOptions.h"
#include "tests/devicemanagement/DiscoveryTestSupport.h"
#include "tests/support/CapturedLog.h"

using namespace DeviceManagement;

namespace
{

// The variable is set for as long as the object lives and is then removed, not put back to an
// earlier value. An instance must therefore be created before the scan that should read the
// setting and outlive it.
class ScanThreads
{
public:
    explicit ScanThreads(const char* count) { setenv("QUILLON_SCAN_THREADS", count, 1); }
    ~ScanThreads() { unsetenv("QUILLON_SCAN_THREADS"); }
};

// Holds what one scan leaves behind as plain copies, so two scans can be compared after their
// managers are gone.
struct ScanResult
{
    std::vector<std::string> paths;
    std::vector<int32_t> indexes;
    std::string list;
    std::string csv;
    std::vector<std::string> log;   // each record without its time
    std::vector<std::string> answered; // nodes in the order their last command completed
    std::vector<std::string> dumps;    // each attribute dump's heading and its Index line
};

// An NVMe command dump shows the data buffer's address in bytes 24-31, which differs run to
// run; everything else of a record must match.
std::string WithoutDataAddress(std::string text)
{
    size_t at = 0;
    // The pattern starts with a newline, so only a row at the start of a line matches, and a text
    // without such a row comes back unchanged.
    while ((at = text.find("\n0010: ", at)) != std::string::npos)
    {
        // Skips the newline (1), the row label (6), eight byte columns of three characters (24)
        // and the gap between the halves (1). That gives at + 32, where byte 24 stands, as the row
        // starts at byte 16.
        const size_t from = at + 1 + 6 + 8 * 3 + 1;
        const size_t end = text.find('\n', at + 1);
        const size_t stop = end == std::string::npos ? text.size() : end;
        // Masks up to the end of the line, including anything printed after the bytes. Characters
        // are overwritten in place, so stop stays valid; a row shorter than from is left alone.
        for (size_t i = from; i < stop; ++i)
            text[i] = '.';
        // Continues on the newline itself, because it may be the first character of the next
        // match.
        at = stop;
    }
    return text;
}

class ConcurrentScanTest : public DiscoveryTest::DiscoveryFixture
{
protected:
    void SetUp() override
    {
        // The first nodes answer slowest, so a side-by-side scan completes them last.
        const std::vector<std::string> kinds = {"sata", "scsi", "sata", "scsi", "sata", "scsi"};
        for (size_t i = 0; i < kinds.size(); ++i)
        {
            const std::string sg = "sg" + std::to_string(i);
            QuillonTest::FakeSysfs::ScsiDevice device;
            device.sg = sg;
            device.hctl = std::to_string(i) + ":0:0:0";
            device.disk = std::string("sd") + static_cast<char>('a' + i);
            device.model = "Disk " + std::to_string(i);
            const QuillonTest::ScsiResponder inner =
                kinds[i] == "sata" ? QuillonTest::FakeSysfs::SataDisk() : QuillonTest::FakeSysfs::ScsiDisk();
            // Captures inner and sg by value because both are locals of this loop pass, while the
            // responder runs later, during the scan. The node is noted only after its reply has
            // been worked out.
            device.responder = [this, inner, sg](const QuillonTest::ScsiRequest& request) {
                QuillonTest::ScsiReply reply = inner(request);
                Answered("/dev/" + sg);
                return reply;
            };
            tree.AddScsiDevice(device);
            // With six drives the delay falls from 24 ms for sg0 to 4 ms for sg5.
            kernel.SetIoctlDelay("/dev/" + sg, std::chrono::milliseconds(4 * (kinds.size() - i)));
        }
        tree.AddNvmeController(Controller("nvme0", {{"nvme0n1", 1}, {"nvme0n2", 2}}));
        tree.AddNvmeController(Controller("nvme1", {}, {3}));
        kernel.SetIoctlDelay("/dev/nvme0n1", std::chrono::milliseconds(12));
    }

    void Answered(const std::string& node)
    {
        // Responders may run on several scan threads at once, so each append needs the lock.
        std::lock_guard<std::mutex> lock(answeredMutex_);
        answered_.push_back(node);
    }

    ScanResult ScanWith(const char* threads)
    {
        // Declared first and so destroyed last: the setting holds during the whole life of the
        // manager below.
        ScanThreads setting(threads);
        {
            std::lock_guard<std::mutex> lock(answeredMutex_);
            answered_.clear();
        }
        QuillonTest::CapturedLog log(LogDebug);
        DeviceOptions options;
        options.IdentifyDevices = true;
        options.ScanNVMeAdapters = true;
        options.ScanPartitions = false;
        ScanResult result;
        {
            // The inner block destroys the manager before the log is read, so anything logged
            // during its destruction is compared too.
            AdapterManager manager(options, FileSystem());
            manager.Scan(options);
            const DeviceCollection* collection = manager.GetDeviceCollection();
            for (const Device* device : collection->GetDeviceList())
            {
                result.paths.push_back(PathOf(device));
                result.indexes.push_back(device->GetInt32Attribute(DevAttr::Index));
            }
            result.list = collection->ToText(true);
            result.csv = collection->ToDelimitedText(",", true);
        }
        // Takes each record by value, since its time is cleared before formatting; times would
        // differ between any two runs.
        for (LogRecord record : log.records)
        {
            // A heading is "Device " followed by digits up to the end, with 7 being the length of
            // that prefix. "Device 12" passes, "Device sda" does not.
            const bool heading = record.message.rfind("Device ", 0) == 0 &&
                                 record.message.find_first_not_of("0123456789", 7) == std::string::npos;
            if (record.functionName == "Scan" && (heading || record.message.rfind("Index = ", 0) == 0))
                result.dumps.push_back(record.message);
            record.timeText.clear();
            result.log.push_back(WithoutDataAddress(Logger::FormatRecord(record)));
        }
        std::lock_guard<std::mutex> lock(answeredMutex_);
        // Only the first time each node is seen matters for the order.
        for (const std::string& node : answered_)
        {
            // Keeps the first entry of each node, so sg1, sg0, sg1 becomes sg1, sg0. Only the SCSI
            // responders call Answered, so NVMe nodes do not appear here.
            bool seen = false;
            for (const std::string& earlier : result.answered)
                seen = seen || earlier == node;
            if (!seen)
                result.answered.push_back(node);
        }
        return result;
    }

private:
    std::mutex answeredMutex_;
    std::vector<std::string> answered_;
};

} // namespace

TEST_F(ConcurrentScanTest, SideBySideScanGivesTheSequentialListNumberingAndLog)
{
    const ScanResult sequential = ScanWith("1");
    const ScanResult concurrent = ScanWith("8");

    // Six SCSI disks, two namespaces of nvme0 and one entry for nvme1 make nine.
    ASSERT_EQ(sequential.paths.size(), 9u);
    EXPECT_EQ(concurrent.paths, sequential.paths);
    EXPECT_EQ(concurrent.indexes, sequential.indexes);
    // Equal indexes in both scans could still both be wrong, so the numbers are also checked to
    // run from 0 without gaps.
    for (size_t i = 0; i < concurrent.indexes.size(); ++i)
        EXPECT_EQ(concurrent.indexes[i], static_cast<int32_t>(i));
    EXPECT_EQ(concurrent.list, sequential.list);
    EXPECT_EQ(concurrent.csv, sequential.csv);
    // Each device's attribute dump in the log carries the number the list gives it.
    std::vector<std::string> dumps;
    for (int i = 0; i < 9; ++i)
    {
        dumps.push_back("Device " + std::to_string(i));
        dumps.push_back("Index = " + std::to_string(i));
    }
    EXPECT_EQ(sequential.dumps, dumps);
    EXPECT_EQ(concurrent.dumps, dumps);
    ASSERT_FALSE(sequential.log.empty());
    EXPECT_EQ(concurrent.log.size(), sequential.log.size());
    // Stops at the end of the shorter log and at the first difference, as one displaced record
    // would make those after it differ too.
    for (size_t i = 0; i < concurrent.log.size() && i < sequential.log.size(); ++i)
    {
        if (concurrent.log[i] != sequential.log[i])
        {
            std::string context;
            // Shows up to six records before the difference. The test on i keeps the unsigned
            // subtraction from wrapping: i = 2 starts at 0, i = 10 at 4.
            for (size_t j = i >= 6 ? i - 6 : 0; j <= i; ++j)
                context += "\n  " + concurrent.log[j].substr(0, 110) + "\n  = " + sequential.log[j].substr(0, 110);
            ADD_FAILURE() << "log record " << i << ": " << concurrent.log[i] << "\n  sequential: " << sequential.log[i]
                          << context;
            break;
        }
    }

    // The drives really did answer in another order side by side: the slow first nodes last.
    EXPECT_EQ(sequential.answered.front(), "/dev/sg0");
    // This rests on the delays from SetUp. If eight threads still scanned one drive after another,
    // the orders would agree and the comparisons above would prove nothing about concurrency.
    EXPECT_NE(concurrent.answered, sequential.answered);
}

TEST_F(ConcurrentScanTest, AThreadSettingOfOneScansOnTheCallingThreadInNodeOrder)
{
    const ScanResult result = ScanWith("1");
    // Must stop the test when it fails, because the loop reads six elements without checking.
    ASSERT_GE(result.answered.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(result.answered[i], "/dev/sg" + std::to_string(i));
}
