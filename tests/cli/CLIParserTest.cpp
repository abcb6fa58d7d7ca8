/*
 * Checks the command-line parser from argument list to result code, printed errors and the state
 * left in its option records. Most tests go through ParserFixture, which owns the records,
 * registers them with a parser and captures what a parse prints. One test instead watches a
 * record's memory block through replaced global allocation functions, to prove that the parser
 * does not free records it was handed. Those replacements serve the whole test program, so they
 * have to behave like the ordinary ones for every block that is not being watched.
 */
#include "cli/CLIParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli/CLIParameter.h"
#include "tests/support/StdoutCapture.h"

namespace
{

// Clang's ThreadSanitizer runtime links its own allocation functions statically, which would
// clash with the ones below; there the test checks the record's name only.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLON_NO_DELETION_COUNT 1
#endif
#endif

// The block being watched and how often it was freed. The global allocation functions below
// count it, so a record freed by the parser fails in every build, not only under a sanitizer.
std::atomic<const void*> watched{nullptr};
std::atomic<int> watchedDeletions{0};

// Watches one block for as long as it lives. The pointer and the count are globals, so two watches
// must not overlap: the second would reset the first one's count and take its place.
class DeletionWatch
{
public:
    explicit DeletionWatch(const void* block)
    {
        // The count is cleared before the block is set, so a deletion that follows at once is not
        // wiped out again.
        watchedDeletions = 0;
        watched = block;
    }
    // Ends the watch so that the owner's later delete really frees the block.
    ~DeletionWatch() { watched = nullptr; }
    int Deletions() const { return watchedDeletions; }
};

#ifndef QUILLON_NO_DELETION_COUNT
// The end of every delete form below. It must not allocate or delete anything itself, or it would
// call back into these functions.
void CountedFree(void* block) noexcept
{
    // While nothing is watched the pointer is null, so without the null test a plain delete of a
    // null pointer would match and raise the count.
    if (block != nullptr && block == watched.load())
    {
        // Kept, not freed: the owner frees it later, and a double free must not hide the count.
        ++watchedDeletions;
        return;
    }
    std::free(block);
}

// Gives the throwing forms of new their contract: a usable block or std::bad_alloc, never null.
void* CheckedMalloc(std::size_t size)
{
    // malloc(0) may return null, which would look like a failed allocation, so a request for 0
    // bytes asks for 1.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}
#endif

} // namespace

#ifndef QUILLON_NO_DELETION_COUNT

// Every form the test program allocates with goes through malloc and free, so the sanitizers see
// matching pairs.
void* operator new(std::size_t size)
{
    return CheckedMalloc(size);
}
void* operator new[](std::size_t size)
{
    return CheckedMalloc(size);
}
// The nothrow forms report failure by returning null, so they call malloc directly and not
// CheckedMalloc, whose exception would end the program inside a noexcept function.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept
{
    CountedFree(block);
}
void operator delete[](void* block) noexcept
{
    CountedFree(block);
}
// A delete of an object whose type is known may call this sized form. The size is not needed,
// since free takes only the pointer, but without the form such deletes could bypass the count.
void operator delete(void* block, std::size_t) noexcept
{
    CountedFree(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    CountedFree(block);
}
// Called when a constructor throws after a nothrow new, so it has to match the malloc used there.
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    CountedFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    CountedFree(block);
}
#endif

namespace
{

using QuillonTest::StdoutCapture;
using Values = std::vector<std::string>;

// A parser with one option of every kind, as the front end declares them, plus a hidden and a
// disabled one.
class ParserFixture
{
public:
    // The parser reports its parameters in the order they are added here, and ListTexts relies on
    // "-help" and "-force" being the first two.
    ParserFixture()
    {
        Add("-help", CLIType::Optional, CLIGroup::Global);
        Add("-force", CLIType::Flag, CLIGroup::Modifier);
        Add("-drive_index", CLIType::Numeric, CLIGroup::Selector);
        Add("-drive_serial", CLIType::Text, CLIGroup::Selector);
        Add("-secret", CLIType::Flag, CLIGroup::Feature)->SetHidden(true);
        Add("-disabled", CLIType::Flag, CLIGroup::Feature)->SetEnabled(false);
    }

    // Adds a record to the fixture and returns it so that a caller can adjust it. The parser gets
    // the same pointer, so a change made afterwards, such as SetHidden, is seen by the parser too.
    CLIParameter* Add(const std::string& name, int32_t type, int32_t group)
    {
        records_.push_back(std::make_unique<CLIParameter>(name, type, group, "", ""));
        parser.AddParameter(records_.back().get());
        return records_.back().get();
    }

    // Parses "quillon" followed by the items; returns the code and what was printed.
    int32_t Parse(const Values& items, std::string& printed)
    {
        // "quillon" takes the place of the program name, so the items start at index 1. The list
        // has no closing null pointer as main's has; the count alone marks its end.
        std::vector<const char*> argv{"quillon"};
        for (const std::string& item : items)
        {
            // Points into the caller's strings, which outlive the call to Parse.
            argv.push_back(item.c_str());
        }
        StdoutCapture capture;
        const int32_t result = parser.Parse(static_cast<int>(argv.size()), argv.data());
        printed = capture.Text();
        return result;
    }

    CLIParser parser;

private:
    // The records are held by pointer so that their addresses, which the parser keeps, stay the
    // same when the vector grows. Declared after the parser, they are destroyed before it, so the
    // parser's destructor must not read them.
    std::vector<std::unique_ptr<CLIParameter>> records_;
};

struct ParseCase
{
    const char* title;
    Values items;
    int32_t result;
    std::string printed;
    // Every option that must be present afterwards, with its values; all others must be absent.
    std::map<std::string, Values> present;
};

// A plain pointer, so each message built from it needs a std::string on one side of the first plus
// sign.
const char* const NotSupported = "ERROR: Given parameter not supported: ";

// Two rules run through the rows. Parsing can go on after an error, and the last error decides the
// code: {"-force", "x", "y"} prints the line for the refused value, which alone gives 907, then
// reports "y" as unsupported and returns 905. Any error also leaves every option absent, even
// those parsed correctly before it. The code is 903 for a missing value, 904 for one that is not
// numeric, 905 for an unknown item, 907 for a value given to a flag and 908 for a second value of
// a text option.
const ParseCase ParseCases[] = {
    {"no items", {}, 0, "", {}},
    {"numeric one value", {"-drive_index", "1"}, 0, "", {{"-drive_index", {"1"}}}},
    {"numeric two values", {"-drive_index", "1", "2"}, 0, "", {{"-drive_index", {"1", "2"}}}},
    {"numeric with a point", {"-drive_index", "1.5"}, 0, "", {{"-drive_index", {"1.5"}}}},
    {"numeric with two points", {"-drive_index", "1..2"}, 0, "", {{"-drive_index", {"1..2"}}}},
    {"numeric empty text passes", {"-drive_index", ""}, 0, "", {{"-drive_index", {""}}}},
    {"numeric without value", {"-drive_index"}, 903, "ERROR: Parameter is not a bool type. -drive_index\n", {}},
    {"negative number is an option", {"-drive_index", "-1"}, 905,
     "ERROR: Parameter is not a bool type. -drive_index\n" + std::string(NotSupported) + "-1\n", {}},
    {"numeric letter", {"-drive_index", "a"}, 904, "ERROR: Value is not numeric type: a\n", {}},
    {"numeric second value bad", {"-drive_index", "1", "a"}, 904, "ERROR: Value is not numeric type: a\n", {}},
    {"numeric values after the bad one are passed over", {"-drive_index", "a", "b", "-force"}, 904,
     "ERROR: Value is not numeric type: a\n", {}},
    {"text one value", {"-drive_serial", "SN1"}, 0, "", {{"-drive_serial", {"SN1"}}}},
    {"text without value", {"-drive_serial"}, 903, "ERROR: Parameter is not a bool type. -drive_serial\n", {}},
    {"text two values", {"-drive_serial", "A", "B"}, 908,
     "ERROR: Value already added for given paramter: -drive_serial\n", {}},
    {"text repeated, last wins", {"-drive_serial", "A", "-drive_serial", "B"}, 0, "", {{"-drive_serial", {"B"}}}},
    {"flag", {"-force"}, 0, "", {{"-force", {}}}},
    {"flag repeated", {"-force", "-force"}, 0, "", {{"-force", {}}}},
    {"flag with a value", {"-force", "x"}, 907, "ERROR: Provided a value to a bool type argument: -force\n", {}},
    {"flag with two values", {"-force", "x", "y"}, 905,
     "ERROR: Provided a value to a bool type argument: -force\n" + std::string(NotSupported) + "y\n", {}},
    {"optional without value", {"-help"}, 0, "", {{"-help", {}}}},
    {"optional with values", {"-help", "a", "b"}, 0, "", {{"-help", {"a", "b"}}}},
    {"optional later occurrence replaces", {"-help", "a", "-help", "b"}, 0, "", {{"-help", {"b"}}}},
    {"optional later bare occurrence clears", {"-help", "a", "-help"}, 0, "", {{"-help", {}}}},
    {"unknown option and its value", {"-bogus", "v"}, 905,
     std::string(NotSupported) + "-bogus\n" + NotSupported + "v\n", {}},
    {"first item not an option", {"v"}, 905, std::string(NotSupported) + "v\n", {}},
    {"unknown then bad numeric: values after an error are not read", {"-bogus", "-drive_index", "1", "a"}, 905,
     std::string(NotSupported) + "-bogus\n", {}},
    {"names match case-sensitively", {"-HELP"}, 905, std::string(NotSupported) + "-HELP\n", {}},
    {"names match whole", {"-hel"}, 905, std::string(NotSupported) + "-hel\n", {}},
    {"disabled record is unknown", {"-disabled"}, 905, std::string(NotSupported) + "-disabled\n", {}},
    {"hidden record parses", {"-secret"}, 0, "", {{"-secret", {}}}},
    {"error resets options given before it", {"-force", "-drive_index", "1", "-bogus"}, 905,
     std::string(NotSupported) + "-bogus\n", {}},
    {"several options", {"-drive_index", "2", "-force", "-help", "x"}, 0, "",
     {{"-drive_index", {"2"}}, {"-force", {}}, {"-help", {"x"}}}},
};

TEST(CLIParserTest, ParseCaseTable)
{
    for (const ParseCase& c : ParseCases)
    {
        SCOPED_TRACE(c.title);
        // A new parser for each case, so presence and values cannot carry over from the case
        // before.
        ParserFixture fixture;
        std::string printed;
        EXPECT_EQ(fixture.Parse(c.items, printed), c.result);
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(fixture.parser.GetProgramPath(), "quillon");
        // Goes over the registered records and not over the expected ones, so an option that is
        // present by mistake is caught as well.
        for (const CLIParameter* record : fixture.parser.GetParameters())
        {
            const auto expected = c.present.find(record->GetName());
            // Being listed with no values, as "-force" is, differs from not being listed: both
            // give an empty list, but only the first counts as present.
            const bool shouldBePresent = expected != c.present.end();
            EXPECT_EQ(fixture.parser.IsPresent(record->GetName()), shouldBePresent) << record->GetName();
            EXPECT_EQ(fixture.parser.GetValues(record->GetName()), shouldBePresent ? expected->second : Values())
                << record->GetName();
        }
    }
}

TEST(CLIParserTest, QueriesOfUnknownNamesAreNeutral)
{
    ParserFixture fixture;
    std::string printed;
    // Asserted so that the neutral answers below come from a parser that does hold a value, not
    // from one reset by an error.
    ASSERT_EQ(fixture.Parse({"-drive_index", "3"}, printed), 0);
    EXPECT_FALSE(fixture.parser.IsPresent("-nothing"));
    EXPECT_EQ(fixture.parser.GetValue("-nothing"), "");
    EXPECT_TRUE(fixture.parser.GetValues("-nothing").empty());
    EXPECT_EQ(fixture.parser.FindParameter("-nothing"), nullptr);
    EXPECT_EQ(fixture.parser.GetValue("-drive_index"), "3");
}

// The later record is numeric, so if it were used, "-force 1" would parse and return 0. Code 907
// shows that the flag registered first decided.
TEST(CLIParserTest, FirstRecordOfANameWins)
{
    ParserFixture fixture;
    CLIParameter* builtin = fixture.parser.FindParameter("-force");
    CLIParameter* later = fixture.Add("-force", CLIType::Numeric, CLIGroup::Feature);
    EXPECT_EQ(fixture.parser.FindParameter("-force"), builtin);
    std::string printed;
    // Parsed as the first record's flag, so a value is refused.
    EXPECT_EQ(fixture.Parse({"-force", "1"}, printed), 907);
    EXPECT_FALSE(later->IsPresent());
}

// The numeric check lets through texts that are not whole numbers. "1..2" converts up to its
// second point and gives 1, while ".", an empty text and an absent option give 0.
TEST(CLIParserTest, ValueAsDouble)
{
    const struct
    {
        Values items;
        double expected;
    } cases[] = {
        {{"-drive_index", "1.5"}, 1.5},
        {{"-drive_index", "12"}, 12.0},
        {{"-drive_index", "1..2"}, 1.0},
        {{"-drive_index", "."}, 0.0},
        {{"-drive_index", ""}, 0.0},
        {{}, 0.0},
    };
    for (const auto& c : cases)
    {
        ParserFixture fixture;
        std::string printed;
        ASSERT_EQ(fixture.Parse(c.items, printed), 0);
        EXPECT_DOUBLE_EQ(fixture.parser.GetValueAsDouble("-drive_index"), c.expected)
            << (c.items.empty() ? "(none)" : c.items.back());
    }
}

TEST(CLIParserTest, DestroyingAParserLeavesItsRecords)
{
    auto record = std::make_unique<CLIParameter>("-x", CLIType::Flag, CLIGroup::Feature, "d", "e");
    {
        DeletionWatch watch(record.get());
        {
            // Lives in an inner block so that its destructor runs while the watch is still on.
            CLIParser parser;
            parser.AddParameter(record.get());
        }
        // Counted before the freed block could be handed out again or read: the parser must not
        // have freed it.
        EXPECT_EQ(watch.Deletions(), 0);
        if (watch.Deletions() != 0)
        {
            (void)record.release(); // already destroyed once: not again
            return;
        }
    }
    // Still a live record: the parser released only its list.
    EXPECT_EQ(record->GetName(), "-x");
}

// Each value is followed by a comma and a blank, the last one too, so the text for "1" and "2"
// ends in ", ".
TEST(CLIParserTest, ListTexts)
{
    ParserFixture fixture;
    std::string printed;
    ASSERT_EQ(fixture.Parse({"-drive_index", "1", "2"}, printed), 0);
    const CLIParameter* index = fixture.parser.FindParameter("-drive_index");
    EXPECT_EQ(index->ToText(), "Parameter: -drive_index; Type: 1; Value: 1, 2, ");
    EXPECT_EQ(fixture.parser.FindParameter("-force")->ToText(), "Parameter: -force; Type: 0; Value: ");
    const std::string listText = fixture.parser.ToText();
    // The inner find gives the first line end and the outer one the next, so the cut keeps exactly
    // the first two lines with their line ends.
    EXPECT_EQ(listText.substr(0, listText.find('\n', listText.find('\n') + 1) + 1),
              "Parameter: -help; Type: 3; Value: \nParameter: -force; Type: 0; Value: \n");
    // The hidden record adds only its line end to the help text of the list.
    const std::string helpText = fixture.parser.GetHelpText();
    EXPECT_EQ(helpText.find("-secret"), std::string::npos);
    // An empty line straight after the name is how a visible option's help block begins, so this
    // shows that the list still prints the others.
    EXPECT_NE(helpText.find("-drive_serial\n\n"), std::string::npos);
}

}  // namespace
