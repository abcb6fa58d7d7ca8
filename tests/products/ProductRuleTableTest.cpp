/*
 * Checks the rule table from text to result: rows of tab-separated fields are parsed into rules,
 * the first rule whose condition holds for a drive is selected, and its fields are written out as
 * attributes. Parsing reports a faulty row and goes on with the rest, so the tests look at the
 * error list and the surviving rules together. Matching is checked by row index, which ties the
 * expected numbers to the order of the sample rows and the rows appended to them. The built-in
 * rows are also checked for faults and for the protocol of each family.
 */
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "devicemanagement/DevAttr.h"
#include "products/ProductRuleTable.h"
#include "products/Products.h"
#include "tests/products/ProductTestHelpers.h"

using namespace ProductTestHelpers;

namespace
{

// Joins the fields with tabs and ends the line. Empty fields still get their tab, so {"a", "",
// "b"} becomes a, two tabs, b and a newline. The number of fields isn't checked here; a complete
// row needs eight.
std::string Row(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        line += (i == 0 ? "" : "\t") + fields[i];
    }
    return line + "\n";
}

// Rows after the sample ones, for order, duplicate and '*' cases.
std::string LaterRules()
{
    // These become rows 5 to 9 behind the five sample rows, and kMatchCases refers to them by
    // number, so a new row belongs at the end. Row 7 repeats the literal of row 5 without a
    // pattern and can therefore never be reached.
    return Row({"M=VEXEL QLATE0001", "", "Tindrel", "Late Series", "", "", "", "ATA"}) +
           Row({"S^****AB", "", "Nerevan", "Star Series", "", "", "", "ATA"}) +
           Row({"M=VEXEL QLATE0001", "", "Belvorn", "Shadowed Series", "", "", "", "ATA"}) +
           Row({"M=VEXEL QDUP", "^A", "Mirsk", "Dup A Series", "", "", "", "ATA"}) +
           Row({"M=VEXEL QDUP", "^B", "MirskPro", "Dup B Series", "", "", "", "ATA"});
}

ProductRuleTable ParseClean(const std::string& text)
{
    std::vector<std::string> errors;
    ProductRuleTable table = ProductRuleTable::Parse(text, &errors);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    return table;
}

TEST(ProductRuleTableParse, SampleRowsInEveryForm)
{
    const ProductRuleTable table = ParseClean(SampleRules());
    const std::vector<ModelRule>& rules = table.GetRules();
    ASSERT_EQ(rules.size(), 5u);

    const ModelRule& a = rules[0];
    ASSERT_EQ(a.alternatives.size(), 3u);
    EXPECT_EQ(a.alternatives[0].test, RuleAlternative::Test::ModelEquals);
    EXPECT_EQ(a.alternatives[0].text, "VEXEL QDA0240A1");
    EXPECT_EQ(a.alternatives[2].text, "QDA0480A1 CUSTOMER 7");
    EXPECT_EQ(a.serialPattern, "");
    EXPECT_EQ(a.product, PRODUCTS::Hoskar);
    EXPECT_EQ(a.marketing, "Vexel SSD Alder Series");
    EXPECT_EQ(a.oem, OEMS::Generic);
    EXPECT_EQ(a.configId, "QA1B_480");
    EXPECT_TRUE(a.lsi);
    EXPECT_EQ(a.protocol, PROTOCOLS::ATA);

    EXPECT_EQ(rules[1].serialPattern, "..Q[AB]..........[C-F].*");
    EXPECT_FALSE(rules[1].lsi);
    EXPECT_EQ(rules[1].configId, "");
    EXPECT_EQ(rules[2].alternatives[0].test, RuleAlternative::Test::ModelBeginsWith);
    EXPECT_EQ(rules[3].alternatives[1].test, RuleAlternative::Test::SerialBeginsWith);
    EXPECT_EQ(rules[3].alternatives[1].text, "7R");
    EXPECT_EQ(rules[3].oem, "");
    EXPECT_EQ(rules[3].protocol, PROTOCOLS::SCSI);
    EXPECT_EQ(rules[4].alternatives[0].test, RuleAlternative::Test::FirmwareBeginsWith);
}

// Rows name a product by its identifier, while the rule holds the display text: Olvast_2 is read
// as "Olvast 2". The display text itself is refused in a row, as one of the faulty rows shows.
TEST(ProductRuleTableParse, IdentifiersBecomeTexts)
{
    const ProductRuleTable table = ParseClean(
        Row({"M=VEXEL Q2", "", "Olvast_2", "Two", "Generic", "", "", "ATA"}) +
        Row({"M=VEXEL QX8", "", "Merrowick_X8", "Eight", "Vylo", "", "", "NVME"}));
    ASSERT_EQ(table.GetRules().size(), 2u);
    EXPECT_EQ(table.GetRules()[0].product, "Olvast 2");
    EXPECT_EQ(table.GetRules()[1].product, "Merrowick X8");
    EXPECT_EQ(table.GetRules()[1].protocol, "NVME");
}

TEST(ProductRuleTableParse, LineEndingsAndBlankLines)
{
    const std::string a = Row({"M=VEXEL QA", "", "Hoskar", "A", "", "", "", "ATA"});
    const std::string b = Row({"M=VEXEL QB", "", "Hoskar", "B", "", "", "", "ATA"});
    // Cuts the newline off the first row and ends it with CR LF instead, then adds an empty line
    // and a line holding just CR. A CR left on the last field would make the protocol "ATA" plus
    // CR, which is no known protocol.
    std::string crlf = a.substr(0, a.size() - 1) + "\r\n\n\r\n" + b;
    const ProductRuleTable table = ParseClean(crlf);
    ASSERT_EQ(table.GetRules().size(), 2u);
    EXPECT_EQ(table.GetRules()[0].marketing, "A");
    EXPECT_EQ(table.GetRules()[1].marketing, "B");
}

struct FaultyRow
{
    const char* what;
    std::string line;
};

// Each row breaks one rule of the format. Seven and nine fields are both refused, so a missing or
// an extra tab can't shift values into the wrong field. An empty prefix would match any drive.
// Lower case is refused in a literal even though a drive's lower-case model is accepted when
// matching. A serial pattern needs a condition that compares the whole model, so S^7Q with a
// pattern is an error.
const std::vector<FaultyRow> kFaultyRows = {
    {"seven fields", "M=VEXEL QF\t\tHoskar\tF\t\t\tATA\n"},
    {"nine fields", "M=VEXEL QF\t\tHoskar\tF\t\t\t\tATA\t\n"},
    {"unknown tag", Row({"X=VEXEL QF", "", "Hoskar", "F", "", "", "", "ATA"})},
    {"blank around separator", Row({"M=VEXEL QF | M=VEXEL QG", "", "Hoskar", "F", "", "", "", "ATA"})},
    {"empty literal", Row({"M=", "", "Hoskar", "F", "", "", "", "ATA"})},
    {"empty prefix takes every drive", Row({"S^", "", "Hoskar", "F", "", "", "", "ATA"})},
    {"empty alternative", Row({"M=VEXEL QF|", "", "Hoskar", "F", "", "", "", "ATA"})},
    {"lower case never matches", Row({"M=Vexel QF", "", "Hoskar", "F", "", "", "", "ATA"})},
    {"pattern without equality", Row({"S^7Q", "A", "Hoskar", "F", "", "", "", "ATA"})},
    {"pattern does not compile", Row({"M=VEXEL QF", "([", "Hoskar", "F", "", "", "", "ATA"})},
    {"product text, not identifier", Row({"M=VEXEL QF", "", "Olvast 2", "F", "", "", "", "ATA"})},
    {"no product", Row({"M=VEXEL QF", "", "", "F", "", "", "", "ATA"})},
    {"unknown OEM", Row({"M=VEXEL QF", "", "Hoskar", "F", "generic", "", "", "ATA"})},
    {"LSI not 1", Row({"M=VEXEL QF", "", "Hoskar", "F", "", "", "yes", "ATA"})},
    {"protocol spelling", Row({"M=VEXEL QF", "", "Hoskar", "F", "", "", "", "NVMe"})},
    {"no protocol", Row({"M=VEXEL QF", "", "Hoskar", "F", "", "", "", ""})},
};

TEST(ProductRuleTableParse, FaultyRowsAreReportedAndLeftOut)
{
    const std::string before = Row({"M=VEXEL QA", "", "Hoskar", "A", "", "", "", "ATA"});
    const std::string after = Row({"M=VEXEL QB", "", "Hoskar", "B", "", "", "", "ATA"});
    for (const FaultyRow& c : kFaultyRows)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> errors;
        const ProductRuleTable table = ProductRuleTable::Parse(before + c.line + after, &errors);
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 can only match at the very start, so this tests for a prefix.
        EXPECT_EQ(errors[0].rfind("line 2: ", 0), 0u) << errors[0];
        ASSERT_EQ(table.GetRules().size(), 2u);
        EXPECT_EQ(table.GetRules()[0].marketing, "A");
        EXPECT_EQ(table.GetRules()[1].marketing, "B");
    }
}

// The rows built into the program: they must read without a fault, and each family keeps the
// one protocol its drives speak.
TEST(ProductRuleTableBuiltIn, RowsAreClean)
{
    std::vector<std::string> errors;
    const ProductRuleTable parsed = ProductRuleTable::Parse(ProductRuleTable::BuiltInText(), &errors);
    for (const std::string& error : errors)
    {
        ADD_FAILURE() << error;
    }
    // One rule for every row of the text, counted apart from the parser: non-empty lines.
    size_t rows = 0;
    std::istringstream lines(ProductRuleTable::BuiltInText());
    // getline removes the newline but not a CR before it, so a blank line with CR LF arrives as a
    // lone CR and must not be counted.
    for (std::string line; std::getline(lines, line);)
        rows += line.empty() || line == "\r" ? 0 : 1;
    EXPECT_EQ(parsed.GetRules().size(), rows);
    EXPECT_EQ(ProductRuleTable::BuiltIn().GetRules().size(), rows);

    // Holds display texts, since that is what rule.product contains. A product in neither set is
    // expected to speak ATA, so a new NVMe or SCSI family has to be entered here along with its
    // rows.
    const std::set<std::string> nvme = {PRODUCTS::Merrowick, PRODUCTS::Merrowick_X8,
                                        PRODUCTS::Fannock,   PRODUCTS::Dunvarra,
                                        PRODUCTS::DunvarraRefresh, PRODUCTS::Quenmark,
                                        PRODUCTS::Garrow,    PRODUCTS::Rhosmere};
    const std::set<std::string> scsi = {PRODUCTS::Orrisk, PRODUCTS::Orrisk_Plus, PRODUCTS::Tuskel,
                                        PRODUCTS::Iskarn_MLC, PRODUCTS::Iskarn_SLC_Refresh};
    for (const ModelRule& rule : parsed.GetRules())
    {
        SCOPED_TRACE(rule.product);
        EXPECT_NE(rule.product, "Velmoor");
        const std::string& expected = nvme.count(rule.product)   ? PROTOCOLS::NVME
                                      : scsi.count(rule.product) ? PROTOCOLS::SCSI
                                                                 : PROTOCOLS::ATA;
        EXPECT_EQ(rule.protocol, expected);
    }
}

struct MatchCase
{
    const char* what;
    std::string model;
    std::string serial;
    std::string firmware;
    // Index into the sample rows followed by LaterRules, counted from 0.
    int row; // -1: no row
};

// Rows 0-4 are the sample rows (equality, equality with pattern, model prefix, serial prefix,
// firmware prefix); rows 5-9 come from LaterRules.
const std::vector<MatchCase> kMatchCases = {
    {"literal", "VEXEL QDA0240A1", "", "", 0},
    {"second literal of the row", "VEXEL QDA0480A1", "", "", 0},
    {"customer literal with blanks", "QDA0480A1 CUSTOMER 7", "", "", 0},
    {"lower-case model", "vexel qda0480a1", "", "", 0},
    {"trailing blank", "VEXEL QDA0240A1 ", "", "", -1},
    {"literal is whole model", "VEXEL QDA0240A", "", "", -1},
    {"pattern: Q and B at 2-3, D at 14", "VEXEL QPK0800H2", "12QB0123456789D0", "", 1},
    {"pattern on the other literal", "VEXEL QPK0800H2 SED", "XXQA0000000000F", "", 1},
    {"pattern in lower-case serial", "VEXEL QPK0800H2", "12qb0123456789d0", "", 1},
    {"pattern: no Q followed by A or B", "VEXEL QPK0800H2", "12QC0123456789D0", "", -1},
    {"pattern: letter out of range", "VEXEL QPK0800H2", "12QA0123456789G0", "", -1},
    {"pattern searched from the second character", "VEXEL QPK0800H2", "ZZZQA0123456789D", "", 1},
    {"pattern: serial too short", "VEXEL QPK0800H2", "12QA", "", -1},
    {"model prefix", "QKN0120H5 480GB", "", "", 2},
    {"model prefix, whole", "qkn0120h5", "", "", 2},
    {"model shorter than prefix", "QKN0120H", "", "", -1},
    {"serial prefix", "ACME 1", "7Q123456", "", 3},
    {"second serial prefix, lower case", "ACME 1", "7r", "", 3},
    {"serial shorter than prefix", "ACME 1", "7", "", -1},
    {"firmware prefix", "ACME 1", "", "QX12", 4},
    {"lower-case firmware", "ACME 1", "", "qx", 4},
    {"firmware shorter than prefix", "ACME 1", "", "Q", -1},
    {"earlier row wins over a later prefix row", "VEXEL QDA0240A1", "7Q123456", "QX01", 0},
    {"serial prefix row takes a model of a later row", "VEXEL QLATE0001", "7Q000000", "", 3},
    {"the later row itself", "VEXEL QLATE0001", "AB", "", 5},
    {"star prefix matches stars only", "ACME 1", "****AB12", "", 6},
    {"star is not a wildcard", "ACME 1", "1234AB12", "", -1},
    {"duplicate literal: each pattern takes its own", "VEXEL QDUP", "A1", "", 8},
    {"duplicate literal: second pattern", "VEXEL QDUP", "B1", "", 9},
    {"duplicate literal: neither pattern", "VEXEL QDUP", "C1", "", -1},
    {"nothing", "", "", "", -1},
    // Drive texts are data: metacharacters in them are never a pattern.
    {"model with pattern characters", "VEXEL QDA0240A.", "", "", -1},
    {"model that would match everything", ".*", ".*", ".*", -1},
    {"serial with pattern characters", "VEXEL QPK0800H2", "((((((((((((((((", "", -1},
    {"serial that is itself a pattern", "VEXEL QDUP", "[AB].*", "", -1},
};

// Row order decides, not the kind of condition: VEXEL QLATE0001 equals the literal of row 5, but
// with serial 7Q000000 the prefix in row 3 comes first. A failed pattern moves the search on:
// VEXEL QDUP with serial B1 passes the literal of row 8, fails its ^A and ends at row 9. Patterns
// are searched for and not anchored, so ZZZQA0123456789D fits row 1 from its second character,
// with Q at index 3, A at 4 and D at 15.
TEST(ProductRuleTableMatch, FirstRowWhoseConditionHolds)
{
    const ProductRuleTable table = ParseClean(SampleRules() + LaterRules());
    ASSERT_EQ(table.GetRules().size(), 10u);
    for (const MatchCase& c : kMatchCases)
    {
        SCOPED_TRACE(c.what);
        auto device = MakeDevice(c.model, c.serial, c.firmware);
        AttributeCollection result;
        const bool matched = table.Evaluate(*device, result);
        EXPECT_EQ(matched, c.row >= 0);
        if (c.row < 0)
        {
            EXPECT_TRUE(result.IsEmpty());
        }
        else
        {
            // The result doesn't carry the row number, so the row is recognised by its marketing
            // text. Rows used in these cases therefore need texts that differ.
            EXPECT_EQ(result.GetString(DeviceManagement::DevAttr::MarketingString),
                      table.GetRules()[static_cast<size_t>(c.row)].marketing);
        }
    }
}

// The rules are built directly because the parser would refuse such a pattern. The bad rule must
// be passed over without ending the search, so the second rule, with the same literal and no
// pattern, is found at index 1. The serial equals the pattern text to show that a plain text
// comparison doesn't count as a match either.
TEST(ProductRuleTableMatch, PatternThatCannotCompileIsNoMatch)
{
    ModelRule broken;
    broken.alternatives = {{RuleAlternative::Test::ModelEquals, "VEXEL QBAD"}};
    broken.serialPattern = "([";
    broken.product = PRODUCTS::Hoskar;
    broken.marketing = "Broken";
    broken.protocol = PROTOCOLS::ATA;
    ModelRule fallback = broken;
    fallback.serialPattern = "";
    fallback.marketing = "Fallback";
    const ProductRuleTable table({broken, fallback});
    EXPECT_EQ(table.FindRule("VEXEL QBAD", "([", ""), 1);
}

TEST(ProductRuleTableEvaluate, OutputInRowOrder)
{
    const ProductRuleTable table = ParseClean(SampleRules());
    auto device = MakeDevice("VEXEL QDA0240A1", "S1", "F1");
    AttributeCollection result;
    ASSERT_TRUE(table.Evaluate(*device, result));

    std::vector<std::string> names;
    for (const Attribute* attribute : result)
    {
        names.push_back(attribute->GetName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Vexel", "Product", "ProductFamily", "OEM",
                                               "ConfigID", "LSI", "ProductProtocol"}));
    EXPECT_EQ(Take(result), (Snapshot{{"Vexel", "true"},
                                      {"Product", "Hoskar"},
                                      {"ProductFamily", "Vexel SSD Alder Series"},
                                      {"OEM", "Generic"},
                                      {"ConfigID", "QA1B_480"},
                                      {"LSI", "true"},
                                      {"ProductProtocol", "ATA"}}));
    // The attribute is looked up through MarketingString, yet its name in the list above is
    // ProductFamily, and its display name is a third text.
    EXPECT_EQ(result.Find(DeviceManagement::DevAttr::MarketingString)->GetDisplayName(),
              "Marketing String");
}

TEST(ProductRuleTableEvaluate, OptionalFieldsLeftOutAndDeviceUntouched)
{
    const ProductRuleTable table = ParseClean(SampleRules());
    auto device = MakeDevice("ACME", "7Q000000", "");
    const Snapshot before = Take(*device);
    AttributeCollection result;
    ASSERT_TRUE(table.Evaluate(*device, result));
    // The Orrisk row has no OEM, configuration ID or LSI; empty fields add no attribute at all,
    // not one with an empty value.
    EXPECT_EQ(Take(result), (Snapshot{{"Vexel", "true"},
                                      {"Product", "Orrisk"},
                                      {"ProductFamily", "Vexel SSD"},
                                      {"ProductProtocol", "SCSI"}}));
    EXPECT_EQ(Take(*device), before);
}

TEST(ProductRuleTableEvaluate, MissingTextsReadAsEmpty)
{
    const ProductRuleTable table = ParseClean(SampleRules());
    AttributeCollection empty;
    AttributeCollection result;
    // Model, serial and firmware are all absent here. No row may take such a device, which works
    // because the parser refuses empty literals and prefixes.
    EXPECT_FALSE(table.Evaluate(empty, result));
    EXPECT_TRUE(result.IsEmpty());
}

} // namespace
