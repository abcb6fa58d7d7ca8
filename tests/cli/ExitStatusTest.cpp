#include "cli/ExitStatus.h"

#include <gtest/gtest.h>

namespace
{

TEST(ExitStatusTest, StatusToExitStatus)
{
    const struct
    {
        FeatureStatus status;
        int exitStatus;
    } cases[] = {
        {0, 0},
        {1, 1},
        {73, 73},
        {255, 255},
        // A failure must never read as success to a script.
        {256, 255},
        {512, 255},
        {257, 1},
        {325, 69},
        {-1, 255},
        {-5, 251},
        {-256, 255},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ToExitStatus(c.status), c.exitStatus) << c.status;
    }
}

}  // namespace
