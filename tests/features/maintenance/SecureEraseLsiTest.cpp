// The secure erase behind an LSI controller, through the real LSI command path and the stand-in
// library: the pass-through frame carries the time-out in 16 bits of seconds, so the wait the
// prompt announces is the one the frame can carry, and a time-out the library reports ends the
// run as a time-out does on the other paths.

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "devicemanagement/CommandPath_LSI_ATA.h"
#include "devicemanagement/LsiStubEnvironment.h"
#include "devicemanagement/commands/CommandSet_ATA.h"

using namespace MaintenanceTest;

namespace
{

constexpr uint8_t EraseUnit = 0xF4;

class SecureEraseLsi : public LsiTest::LsiStubTest
{
protected:
    void SetUp() override
    {
        LsiStubTest::SetUp();
        library = stub.SealedCopy();
    }

    // One run with physical drive 7 on controller 3 as the selected drive, its stand-in model
    // given by `options` (see the stand-in's statements).
    RunResult RunOn(const std::string& options, const std::vector<std::string>& arguments)
    {
        stub.Script("pd 3 7 ata " + options);
        stub.ClearCalls();
        Kernel kernel;
        QuillonTest::SimAtaDrive unused("/dev/sg1");
        FrontEnd front;
        front.prepare = [this, &unused](TestDrive& test)
        {
            test.SetCommandPath(new DeviceManagement::CommandPath_LSI_ATA(library, 3, 7));
            test.AddCommandSet(new DeviceManagement::CommandSet_ATA(test.GetAttributes(), test.GetCommandPath()));
            test.ata = &unused;
        };
        return front.Run(arguments);
    }

    // The time-out field of each ERASE UNIT frame the library received.
    std::vector<unsigned> EraseUnitTimeouts() const
    {
        std::vector<unsigned> found;
        for (const LsiTest::LibraryCall& call : stub.Calls())
            if (call.Is(6, 2) && call.input.size() > 10 && call.input[10] == EraseUnit)
                found.push_back(call.input[2] | (call.input[3] << 8));
        return found;
    }

    std::string library;

    // "-max_address" formats through the same runner as "-format", but refuses a drive whose
    // partitions it cannot read, and the LSI path has no node to read them from.
    const std::vector<std::vector<std::string>> roads = {{"-secure_erase", "-force"}, {"-format", "-force"}};
};

// What the drive says of its erase, what the prompt then announces and what ERASE UNIT's frame
// carries: never a wait longer than the frame's 65535 seconds, and never one announced longer
// than that; a drive that expects to need that long gets a warning before the question.
TEST_F(SecureEraseLsi, TheAnnouncedWaitIsTheOneThePathCarries)
{
    NoSleep quiet;
    struct Case
    {
        const char* name;
        const char* word; // IDENTIFY DEVICE word 89
        const char* line;
        bool warned;
        unsigned timeout;
    };
    const Case cases[] = {
        {"no time", "0000",
         "The drive does not say how long the erase takes; the tool waits up to 18 hours 12 minutes for it to "
         "finish, the longest its connection to the drive can carry.",
         false, 65535},
        {"more than 508 minutes", "00FF",
         "The drive expects the erase to take more than 8 hours 28 minutes; the tool waits up to 18 hours 12 "
         "minutes for it to finish, the longest its connection to the drive can carry.",
         false, 65535},
        {"twenty hours", "8258",
         "The drive expects the erase to take about 20 hours; the tool waits up to 18 hours 12 minutes for it to "
         "finish, the longest its connection to the drive can carry.",
         true, 65535},
        {"ten hours fit", "812C",
         "The drive expects the erase to take about 10 hours; the tool waits up to 12 hours 40 minutes for it to "
         "finish.",
         false, 45600},
    };
    for (const auto& road : roads)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(road.front() + " " + c.name);
            const RunResult run = RunOn(std::string("eraseword=") + c.word, road);
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_TRUE(Contains(run.output, c.line)) << run.output;
            EXPECT_FALSE(Contains(run.output, "48 hours")) << run.output;
            EXPECT_EQ(Contains(run.output, SecureEraseTime::TooShortWarning), c.warned) << run.output;
            EXPECT_EQ(EraseUnitTimeouts(), std::vector<unsigned>{c.timeout});
        }
    }
}

// The library ends ERASE UNIT with its time-out result: the run says the erase may still be
// running (327), as on the other paths, and never advises a reboot.
TEST_F(SecureEraseLsi, ATimeOutTheLibraryReportsEndsWith327)
{
    NoSleep quiet;
    for (const auto& road : roads)
    {
        SCOPED_TRACE(road.front());
        const RunResult run = RunOn("timedout=F4", road);
        EXPECT_EQ(run.status, 327) << run.output;
        EXPECT_EQ(EraseUnitTimeouts().size(), 1u);
        EXPECT_TRUE(Contains(run.output, "did not finish in time")) << run.output;
        EXPECT_FALSE(Contains(run.output, "Reboot")) << run.output;
    }
}

} // namespace
