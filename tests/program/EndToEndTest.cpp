#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/FrontEndFixture.h"
#include "tests/cli/HelpGolden.h"
#include "tests/support/TempDirectory.h"

namespace
{

const std::string Program = std::string(QUILLON_BINARY_DIR) + "/quillon";

struct ProgramRun
{
    int exitStatus = -1;
    std::string output;
};

// Runs the built program by its argument array (no shell), named "quillon" as a user would type
// it, in a scratch working folder, with no input. A non-zero `addressLimit` caps the program's
// address space at that many bytes (what "prlimit --as" sets); its standard error is then
// dropped.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::string& folder,
                      rlim_t addressLimit = 0)
{
    ProgramRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
    {
        ADD_FAILURE() << "pipe";
        return run;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("quillon"));
        for (const std::string& argument : arguments)
        {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        const int input = open("/dev/null", O_RDONLY);
        if (input < 0 || dup2(input, 0) < 0 || dup2(pipeEnds[1], 1) < 0 || chdir(folder.c_str()) != 0)
        {
            _exit(127);
        }
        close(pipeEnds[0]);
        if (addressLimit != 0)
        {
            const int quiet = open("/dev/null", O_WRONLY);
            const rlimit limit{addressLimit, addressLimit};
            if (quiet < 0 || dup2(quiet, 2) < 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            {
                _exit(127);
            }
        }
        execv(Program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    {
        run.output.append(buffer, static_cast<size_t>(count));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
    {
        run.exitStatus = WEXITSTATUS(status);
    }
    return run;
}

class EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        struct stat status{};
        ASSERT_EQ(stat(Program.c_str(), &status), 0) << Program << " is missing: build the quillon target first";
        ASSERT_FALSE(scratch_.Path().empty());
        folder_ = scratch_.Path();
    }

    ProgramRun Run(const std::vector<std::string>& arguments, rlim_t addressLimit = 0)
    {
        return RunProgram(arguments, folder_, addressLimit);
    }

    TempDirectory scratch_;
    std::string folder_;
};

const std::string Banner = std::string(76, '=') +
                           "\nVexel(R) Quillon\n2.3.1\nCopyright (c) 2026 The Quillon developers\n"
                           " *** AUTHORIZED FOR VEXEL NDA CUSTOMERS ONLY *** \n" +
                           std::string(76, '=') + "\n";

TEST_F(EndToEndTest, NoArgumentsPrintsHelp)
{
    const ProgramRun run = Run({});
    EXPECT_EQ(run.exitStatus, 0);
    // The built-in options come first, exactly; the registered features' blocks follow them,
    // and the run ends with the one status line.
    const std::string& golden = QuillonTest::HelpGolden;
    const std::string statusLine = "\nCompleted successfully.                                                      \n";
    ASSERT_GE(golden.size(), statusLine.size());
    ASSERT_EQ(golden.substr(golden.size() - statusLine.size()), statusLine);
    const std::string builtIns = golden.substr(0, golden.size() - statusLine.size());
    EXPECT_EQ(run.output.substr(0, builtIns.size()), builtIns);
    ASSERT_GE(run.output.size(), statusLine.size());
    EXPECT_EQ(run.output.substr(run.output.size() - statusLine.size()), statusLine);
    for (const char* option : {"-get_feature (fid)", "-get_log (log id)"})
    {
        EXPECT_NE(run.output.find(std::string("\n") + option), std::string::npos) << option;
    }
}

TEST_F(EndToEndTest, InvalidArguments)
{
    const struct
    {
        std::vector<std::string> arguments;
        std::string errors;
    } cases[] = {
        {{"-bogus"}, "ERROR: Given parameter not supported: -bogus\n"},
        {{"-drive_index", "abc", "-drive_list"}, "ERROR: Value is not numeric type: abc\n"},
        {{"-drive_index"}, "ERROR: Parameter is not a bool type. -drive_index\n"},
    };
    for (const auto& c : cases)
    {
        const ProgramRun run = Run(c.arguments);
        EXPECT_EQ(run.exitStatus, 73) << c.errors;
        EXPECT_EQ(run.output, Banner + c.errors +
                                  "Error: Invalid arguments provided.                                           \n");
    }
}

TEST_F(EndToEndTest, DriveList)
{
    const std::string csv = folder_ + "/drives.csv";
    const ProgramRun run = Run({"-drive_list", csv});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output.find(Banner + "\nDrive List\n\n"), 0u) << run.output;
    EXPECT_NE(run.output.find("\nCompleted successfully."), std::string::npos);
    // The file holds at least its header row.
    EXPECT_NE(QuillonTest::ReadWholeFile(csv).find("Index"), std::string::npos);

    // A machine without drives the program can see.
    if (QuillonTest::ListFolder("/sys/class/scsi_generic").empty() && QuillonTest::ListFolder("/sys/class/nvme").empty())
    {
        EXPECT_NE(run.output.find("Drive List\n\nNo supported devices found.\n\nCompleted successfully."),
                  std::string::npos)
            << run.output;
    }
}

// An allocation that fails inside the run ends it with status 10 and its status line, never with
// an abort. The help run is searched for the smallest address space it completes in (a search,
// as the size moves with the build); just below it, an allocation of the run itself fails, well
// above what loading the program and its static set-up take.
TEST_F(EndToEndTest, AnAllocationThatFailsEndsTheRunWithItsStatus)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer build reserves terabytes of address space for its shadow memory and "
                    "ends the process on a failed allocation, so no address-space limit can show the "
                    "run's own status";
#endif
    constexpr rlim_t Step = 64 * 1024;
    rlim_t fails = 1024 * 1024;       // too small for the program to load
    rlim_t completes = 1024 * 1024 * 1024;
    ASSERT_EQ(Run({}, completes).exitStatus, 0) << "the help run needs more than 1 GiB";
    while (completes - fails > Step)
    {
        const rlim_t middle = fails + (completes - fails) / 2;
        (Run({}, middle).exitStatus == 0 ? completes : fails) = middle;
    }
    const ProgramRun run = Run({}, fails);
    EXPECT_EQ(run.exitStatus, 10) << "address space " << fails << "\n" << run.output;
    EXPECT_NE(run.output.find("Error: Failed reading a file necessary for the feature. Reboot and try again."),
              std::string::npos)
        << run.output;
}

TEST_F(EndToEndTest, FileThatCannotBeWritten)
{
    const ProgramRun run = Run({"-drive_list", folder_ + "/missing/drives.csv"});
    EXPECT_EQ(run.exitStatus, 122);
    EXPECT_NE(run.output.find("Failed to save data to: " + folder_ + "/missing/drives.csv\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Error: Failed to write file."), std::string::npos);
}

// A log name that is a second name of another file is refused before anything runs, and the
// file behind it keeps its bytes.
TEST_F(EndToEndTest, LogFileWithASecondName)
{
    const std::string kept = folder_ + "/kept.txt";
    std::ofstream(kept) << "kept\n";
    ASSERT_EQ(link(kept.c_str(), (folder_ + "/second.log").c_str()), 0);
    const ProgramRun run = Run({"-log", "second.log", "-drive_list"});
    EXPECT_EQ(run.exitStatus, 122);
    EXPECT_NE(run.output.find("Failed to save data to: second.log\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Error: Failed to write file."), std::string::npos);
    EXPECT_EQ(run.output.find("Drive List"), std::string::npos);
    EXPECT_EQ(QuillonTest::ReadWholeFile(kept), "kept\n");
}

TEST_F(EndToEndTest, LogFileAndLicence)
{
    const ProgramRun run = Run({"-license", "-log", "run.log"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.output.find("| Vexel(R) Quillon, Version 2.3.1"), std::string::npos);
    EXPECT_NE(QuillonTest::ReadWholeFile(folder_ + "/run.log").find("runCLI: Vexel(R) Quillon 2.3.1"),
              std::string::npos);
}

}  // namespace
