/*
 * Checks that the licence text built into the program equals the LICENSE file byte for byte, and
 * that it has the form the licence table needs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/ProgramConstants.h"

namespace
{

TEST(LicenseTextTest, EmbeddedTextIsTheLicenseFile)
{
    std::ifstream file(std::string(QUILLON_TEST_DATA) + "/../../LICENSE", std::ios::binary);
    // Stops here if the file is missing, before an empty text is compared.
    ASSERT_TRUE(file.is_open()) << "LICENSE at the top of the source tree";
    std::ostringstream contents;
    contents << file.rdbuf();
    EXPECT_EQ(std::string(ProgramConstants::LicenseText), contents.str())
        << "cli/LicenseText.inc is out of date: regenerate it from LICENSE";
}

TEST(LicenseTextTest, TextsFitTheLicenceTable)
{
    const std::string text = ProgramConstants::LicenseText;
    // Rows are cut at "~", and every line ends in a line feed.
    EXPECT_EQ(text.find('~'), std::string::npos);
    // Must come before back(), which is undefined on an empty string.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(ProgramConstants::LicenseHeading, std::string(ProgramConstants::CopyrightNotice) + "\nMIT License \n");
    EXPECT_NE(text.find(ProgramConstants::CopyrightNotice), std::string::npos);
}

}  // namespace
