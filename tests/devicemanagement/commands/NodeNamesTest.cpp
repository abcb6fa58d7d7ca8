#include "devicemanagement/commands/NodeNames.h"

#include <string>

#include <gtest/gtest.h>

namespace NodeNames = DeviceManagement::NodeNames;

namespace
{

struct DigitsCase
{
    const char* text;
    size_t from;
    size_t to;
    bool digits;
};

TEST(NodeNames, AllDigitsHoldsOnlyForANonEmptyRunOfDigitsInsideTheText)
{
    const DigitsCase cases[] = {
        {"nvme12", 4, 6, true},   // the controller number
        {"nvme0n1", 4, 5, true},  // one digit
        {"nvme0n1", 4, 7, false}, // the 'n' is no digit
        {"nvme", 4, 4, false},    // an empty run
        {"nvme1", 5, 4, false},   // from past to
        {"nvme1", 4, 9, false},   // to past the end: refused, never read
        {"sg/3", 2, 4, false},    // '/' sits just below '0'
        {"sg:3", 2, 4, false},    // ':' sits just above '9'
        {"12345", 0, 5, true},
    };
    for (const DigitsCase& c : cases)
        EXPECT_EQ(NodeNames::AllDigits(c.text, c.from, c.to), c.digits)
            << c.text << " [" << c.from << "," << c.to << ")";
}

TEST(NodeNames, BaseNameIsWhatFollowsTheLastSlash)
{
    EXPECT_EQ(NodeNames::BaseName("/dev/nvme0n1"), "nvme0n1");
    EXPECT_EQ(NodeNames::BaseName("/sys/block/sda/"), "");
    EXPECT_EQ(NodeNames::BaseName("sg3"), "sg3");
    EXPECT_EQ(NodeNames::BaseName(""), "");
}

} // namespace
