/*
 * Checks which command path the adapter gives a device and when the simulator process runs. The
 * fixture supplies the folders, installs the simulator and tells whether it has started. The first
 * test makes, identifies and clones devices without sending anything; the second sends a command
 * down both paths and then lets the adapter's scan destroy the devices; the third runs the real
 * program in a child process beside an unrelated simulator. CreateDevice returns raw pointers,
 * which the tests own until they hand them to an adapter.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandSet_Tarn.h"
#include "devicemanagement/tarn/Adapter_Tarn.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Fennik.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Jex.h"
#include "devicemanagement/tarn/Device_Tarn.h"
#include "devicemanagement/tarn/TarnSimulatorProcess.h"
#include "TarnSimulatorFixture.h"

namespace
{

using namespace DeviceManagement;

class TarnDeviceTest : public TarnTestSupport::TarnSimulatorFixture
{
};

// A device path and what CreateDevice should make of it. The name is matched by case and counts
// only while the simulator is installed, so qorda with it and QORDA without it both end on the Jex
// path.
struct CreateCase
{
    const char* path;
    bool simulatorInstalled;
    bool simulator;
    const char* model;
    // The DevicePath attribute after identification. On the Jex path this is the fixed text Jex,
    // whatever path was passed in.
    const char* identifiedPath;
};

TEST_F(TarnDeviceTest, CreateDeviceTakesTheSimulatorOnlyForItsNameAndStartsNothing)
{
    const CreateCase cases[] = {
        {"QORDA", true, true, "Fennik Simulator Release 2013 WW48", "QORDA"},
        {"qorda", true, false, "Ostwell", "Jex"},
        {"/dev/sda", true, false, "Ostwell", "Jex"},
        {"QORDA", false, false, "Ostwell", "Jex"},
    };
    int n = 0;
    for (const CreateCase& c : cases)
    {
        // New folders per case, case1 to case4, so the simulator installed for the first three is
        // not found by the last, which expects none.
        UseFolders("case" + std::to_string(++n));
        if (c.simulatorInstalled)
            InstallSimulator();
        std::vector<Device*> devices;
        Adapter_Tarn::CreateDevice(c.path, devices);
        // Must stop the test here: front() on an empty vector is undefined.
        ASSERT_EQ(devices.size(), 1u) << c.path;
        std::unique_ptr<Device> device(devices.front());
        EXPECT_EQ(dynamic_cast<CommandPath_Tarn_Fennik*>(device->GetCommandPath()) != nullptr, c.simulator)
            << c.path;
        EXPECT_EQ(device->GetStringAttribute(DevAttr::ModelNumber), c.model) << c.path;
        EXPECT_EQ(device->GetStringAttribute(DevAttr::DevicePath), c.identifiedPath) << c.path;
        EXPECT_TRUE(device->HasCommandSet(CSType::Tarn)) << c.path;
        // No path opens its device path as a node.
        EXPECT_FALSE(device->GetCommandPath()->IsOpen()) << c.path;

        std::unique_ptr<Device> clone(device->Clone());
        EXPECT_EQ(clone->GetDeviceKind(), DeviceKind::Tarn) << c.path;
        EXPECT_EQ(dynamic_cast<CommandPath_Tarn_Fennik*>(clone->GetCommandPath()) != nullptr, c.simulator)
            << c.path;

        // Making, identifying and cloning a device sends nothing.
        EXPECT_FALSE(Started()) << c.path;
        EXPECT_FALSE(std::filesystem::exists(home + "/tmp")) << c.path;
    }
}

TEST_F(TarnDeviceTest, ADeviceReachesTheSimulatorThroughItsCommandSetAndTheHardwarePathSaysItCannot)
{
    InstallSimulator();
    std::vector<Device*> devices;
    Adapter_Tarn::CreateDevice("QORDA", devices);
    Adapter_Tarn::CreateDevice("Jex", devices);
    ASSERT_EQ(devices.size(), 2u);
    std::unique_ptr<Device> simulated(devices[0]);
    std::unique_ptr<Device> hardware(devices[1]);

    std::vector<uint8_t> payload(16, 0x42);
    TarnCommandRecord record{};
    record.InputLength = 16;
    record.InputData = payload.data();
    auto* set = dynamic_cast<CommandSet_Tarn*>(simulated->GetCommandSet(CSType::Tarn));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->tarnOp0B_00(&record, 8), 0);
    EXPECT_EQ(record.Opcode, 0x0B);
    // The 16 payload bytes come back at the start of a 128-byte answer, so bytes 15 and 16 lie on
    // either side of the edge. The length is asserted before they are read.
    ASSERT_EQ(record.OutputLength, 128u);
    EXPECT_EQ(record.OutputData[15], 0x42);
    EXPECT_EQ(record.OutputData[16], 0x00);
    ReleaseTarnOutput(record);

    TarnCommandRecord untouched{};
    // A marker that shows whether the failing call writes to the record: with return value 21,
    // neither this status nor the zero opcode may change.
    untouched.Status = 0x77;
    auto* hardwareSet = dynamic_cast<CommandSet_Tarn*>(hardware->GetCommandSet(CSType::Tarn));
    ASSERT_NE(hardwareSet, nullptr);
    EXPECT_EQ(hardwareSet->tarnOp01_00(&untouched, 4), 21);
    EXPECT_EQ(untouched.Status, 0x77u);
    EXPECT_EQ(untouched.Opcode, 0);

    // The adapter's scan deletes its devices and, with the last simulator path, the simulator.
    const pid_t simulator = TarnSimulatorProcess::Instance().GetPid();
    ASSERT_TRUE(Alive(simulator));
    Adapter_Tarn adapter(1);
    // release() gives the devices to the adapter's lists, which the scan deletes from; a
    // unique_ptr still holding one would delete it twice. One device goes into each list, so both
    // have to be emptied.
    adapter.GetDriveList().push_back(simulated.release());
    adapter.GetVolumeList().push_back(hardware.release());
    adapter.ScanDrives(DeviceOptions(), nullptr, nullptr);
    EXPECT_TRUE(adapter.GetDriveList().empty());
    EXPECT_TRUE(adapter.GetVolumeList().empty());
    EXPECT_FALSE(Alive(simulator));
}

TEST_F(TarnDeviceTest, TheProgramsDriveListTouchesNoSimulator)
{
    InstallSimulator();
    // A simulator of someone else's that must outlive the run.
    const pid_t bystander = StartBystander();
    ASSERT_GT(bystander, 0);

    const pid_t run = fork();
    // The child leaves through _exit on failure, so exit handlers and buffered output copied from
    // the test process are not run a second time.
    if (run == 0)
    {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        setenv("HOME", home.c_str(), 1);
        setenv("MIRD_TOP", root.c_str(), 1);
        if (chdir(scratch.Path().c_str()) != 0)
            _exit(126);
        const std::string program = std::string(QUILLON_BINARY_DIR) + "/quillon";
        // execl returns only when it fails, which makes 127 the sign that the program could not be
        // started.
        execl(program.c_str(), "quillon", "-drive_list", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    ASSERT_EQ(waitpid(run, &status, 0), run);
    ASSERT_TRUE(WIFEXITED(status));
    // The exit code of the drive list itself is not judged, only that the program ran.
    EXPECT_NE(WEXITSTATUS(status), 127) << "quillon did not run";
    EXPECT_FALSE(std::filesystem::exists(home + "/tmp"));
    EXPECT_FALSE(Started());
    EXPECT_TRUE(Alive(bystander));
    EndBystander(bystander);
}

} // namespace
