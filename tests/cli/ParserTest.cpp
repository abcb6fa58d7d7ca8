/*
 * Exercises the Parser base class through two small subclasses, one that fills a table itself and
 * one that keeps the base's own Execute. The table a parser holds is the state the tests share
 * with it: rows go in through Execute, Table() or text, and come out as aligned text, delimited
 * text, saved files or XML lists. The list tests fill the table directly and check how rows turn
 * into objects, cells into properties, and how keys and names are built.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "FrameworkTestHelpers.h"
#include "cli/Parser.h"
#include "core/TextRow.h"
#include "core/TextTable.h"
#include "core/XmlList.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "support/TempDirectory.h"

using namespace FrameworkTest;
namespace A = DeviceManagement::DevAttr;

namespace
{

// A parser as the identify and SMART parsers are written: it fills its table in Execute.
class RowsParser : public Parser
{
public:
    // Initializes at once, so a test can fill Table() without running Execute first.
    explicit RowsParser(DeviceManagement::Device* target) : Parser(target) { Initialize(); }
    RowsParser() = default;
    RowsParser(const std::string& text, const std::string& separator) : Parser(text, separator) {}

    bool Execute() override
    {
        // Clearing first keeps a repeated Execute at two data rows instead of four.
        ResetTable();
        table->AddHeader("Field,Value");
        table->AddRow("Write Cache State,2");
        // The double quotes are part of the cell's text, which makes this the row that shows the
        // CSV quoting.
        table->AddRow("Name,\"quoted\" value");
        SetStatus(0);
        SetState(FeatureState::Passed);
        return true;
    }
    void ToPropertyTree(boost::property_tree::ptree&) override {}
    // Dereferences the table without a check, so it must exist before this is called.
    TextTable& Table() { return *table; }
};

// The base's own Execute and Initialize, as a parser that keeps them sees them.
class DefaultParser : public Parser
{
public:
    // Leaves Initialize to the test, which can then see the status both before and after it.
    explicit DefaultParser(DeviceManagement::Device* target) : Parser(target) {}
    void ToPropertyTree(boost::property_tree::ptree&) override {}
};

class ScratchFolder : public TempDirectory
{
public:
    // Binary mode keeps line ends as they are on disk, so the comparison is byte for byte. A file
    // that cannot be opened reads as an empty string.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST(ParserBase, DefaultsOfTheBase)
{
    TestDrive drive(Protocol::Ata);
    DefaultParser parser(&drive);
    EXPECT_EQ(parser.GetStatus(), 5);
    // The base's Execute reports failure without sending the drive a command, as the zero command
    // count shows.
    EXPECT_FALSE(parser.Execute());
    EXPECT_EQ(drive.ata->CommandCount(), 0u);
    EXPECT_EQ(parser.GetDisplayName(), "");
    // Initialize moves the status from 5 to 1 and leaves a table that exists but has no data rows.
    parser.Initialize();
    EXPECT_EQ(parser.GetStatus(), 1);
    EXPECT_EQ(parser.GetState(), FeatureState::NotCompleted);
    EXPECT_FALSE(parser.IsCanceled());
    ASSERT_NE(parser.GetTable(), nullptr);
    EXPECT_TRUE(parser.GetDataRows().empty());
}

TEST(ParserBase, SavesItsTableAsDelimitedText)
{
    ScratchFolder folder;
    // Running and saving need no device, so null is enough here.
    RowsParser parser(nullptr);
    ASSERT_TRUE(parser.Execute());
    const std::string saved = folder.File("wc.csv");

    ASSERT_TRUE(parser.WriteDelimited(saved, ","));
    // Header cells quoted with "'", a cell holding double quotes quoted for CSV readers.
    const std::string csv = "'Field','Value'\nWrite Cache State,2\nName,\"\"\"quoted\"\" value\"\n";
    EXPECT_EQ(ScratchFolder::Read(saved), csv);

    // The plain form replaces the file; the append form adds to it.
    ASSERT_TRUE(parser.WriteDelimited(saved, ","));
    EXPECT_EQ(ScratchFolder::Read(saved), csv);
    // With these two flags the data rows go after the existing text and the header line is not
    // repeated.
    ASSERT_TRUE(parser.WriteDelimited(saved, ",", true, false));
    EXPECT_EQ(ScratchFolder::Read(saved), csv + "Write Cache State,2\nName,\"\"\"quoted\"\" value\"\n");

    ASSERT_TRUE(parser.WriteText(folder.File("wc.txt"), false));
    // The saved file ends with a line feed that ToText itself does not return.
    EXPECT_EQ(ScratchFolder::Read(folder.File("wc.txt")), parser.ToText() + "\n");
}

TEST(ParserBase, AFileThatCannotBeWrittenIsReportedAndLeavesTheTable)
{
    RowsParser parser(nullptr);
    parser.Execute();
    const std::string before = parser.ToCsv();
    // The folder does not exist, so neither file can be opened. Both calls must return false and
    // leave the rows as they were.
    EXPECT_FALSE(parser.WriteDelimited("/nonexistent-quillon-folder/table.csv", ","));
    EXPECT_FALSE(parser.WriteText("/nonexistent-quillon-folder/table.txt", false));
    EXPECT_EQ(parser.ToCsv(), before);
    EXPECT_EQ(parser.GetDataRows().size(), 2u);
}

TEST(ParserBase, RenderingsAndReset)
{
    RowsParser parser(nullptr);
    parser.Execute();
    // Each column is as wide as its longest cell: "Write Cache State" has 17 characters and the
    // quoted value 14, so a line is 2 + 17 + 3 + 14 + 2 = 38 characters.
    EXPECT_EQ(parser.ToText(),
              "--------------------------------------\n"
              "| Field             | Value          |\n"
              "--------------------------------------\n"
              "| Write Cache State | 2              |\n"
              "| Name              | \"quoted\" value |\n"
              "--------------------------------------");
    EXPECT_EQ(parser.ToText(false, true), parser.ToText());
    EXPECT_EQ(parser.ToCsv(false), "Write Cache State,2\nName,\"\"\"quoted\"\" value\"");
    // Only the separator changes; the cell with double quotes is still quoted and its inner quotes
    // doubled.
    EXPECT_EQ(parser.ToDelimitedText(";", true), "'Field';'Value'\nWrite Cache State;2\nName;\"\"\"quoted\"\" value\"");

    // A second run starts from an empty table.
    parser.Execute();
    EXPECT_EQ(parser.GetDataRows().size(), 2u);
    parser.ResetTable();
    EXPECT_TRUE(parser.GetDataRows().empty());
    // The reset drops the header too, or its line would still be here.
    EXPECT_EQ(parser.ToCsv(), "");
}

TEST(ParserBase, TableFromText)
{
    // The line whose cells are in single quotes becomes the header row, and the other two become
    // data rows.
    RowsParser parser("'Name'~'Value'\nModel~X\nSerial~Y", "~");
    ASSERT_EQ(parser.GetTable()->GetHeaderRows().size(), 1u);
    EXPECT_EQ(parser.GetDataRows().size(), 2u);
    parser.AddText("Firmware~Z", "~");
    // The added row follows the earlier ones, and the output is joined by commas although the
    // input was split at "~".
    EXPECT_EQ(parser.ToCsv(false), "Model,X\nSerial,Y\nFirmware,Z");
}

// ---- The XML list forms ----

std::string Prop(const XmlMessaging::Element* element, const char* name)
{
    return element->GetProperty(name);
}

TEST(ParserLists, TableFormNamesCellsAfterTheLastHeaderAndKeysRowsBySerial)
{
    TestDrive drive(Protocol::Ata);
    drive.Set(A::SerialNumber, "SN42");
    RowsParser parser(&drive);
    parser.Table().AddHeader("Id,Attribute,Raw");
    parser.Table().AddRow("05,Reallocated,0,extra");
    // The key is the serial number, a point and the cell of this column: "SN42" and "05" give
    // "SN42.05".
    parser.Table().SetKeyColumn(0);

    // The caller owns the returned list, so the row pointers taken from it are used only while it
    // lives.
    std::unique_ptr<XmlMessaging::List> list(parser.GetTableList());
    EXPECT_EQ(Prop(list.get(), "type"), "table");
    ASSERT_EQ(list->Objects.size(), 1u);
    const XmlMessaging::Object* row = list->Objects[0];
    EXPECT_EQ(Prop(row, "row"), "0");
    EXPECT_EQ(Prop(row, "key"), "SN42.05");
    // Every cell becomes a property, the fourth one too, although the header has only three cells.
    ASSERT_EQ(row->Properties.size(), 4u);
    EXPECT_EQ(Prop(row->Properties[1], "name"), "Attribute");
    EXPECT_EQ(Prop(row->Properties[1], "column"), "1");
    EXPECT_EQ(row->Properties[1]->Value, "Reallocated");
    // A cell right of the last header cell gets no name.
    EXPECT_EQ(Prop(row->Properties[3], "name"), "");
    EXPECT_EQ(row->Properties[3]->Value, "extra");
}

TEST(ParserLists, KeysWithoutADeviceOrSerial)
{
    // With no device, key column or header, the row is still listed, but its key and cell names
    // are empty.
    RowsParser noDevice(nullptr);
    noDevice.Table().AddRow("a,b");
    std::unique_ptr<XmlMessaging::List> plain(noDevice.GetTableList());
    ASSERT_EQ(plain->Objects.size(), 1u);
    EXPECT_EQ(Prop(plain->Objects[0], "key"), "");
    EXPECT_EQ(Prop(plain->Objects[0]->Properties[0], "name"), "");

    TestDrive drive(Protocol::Ata);
    RowsParser noSerial(&drive);
    noSerial.Table().AddHeader("Id,Value");
    noSerial.Table().AddRow("7,x");
    noSerial.Table().SetKeyColumn(0);
    std::unique_ptr<XmlMessaging::List> keyed(noSerial.GetTableList());
    // Without a serial number the point stays, so the key is ".7" and not "7".
    EXPECT_EQ(Prop(keyed->Objects[0], "key"), ".7");
}

TEST(ParserLists, PropertiesFormGroupsThreeCellRows)
{
    RowsParser parser(nullptr);
    parser.Table().AddHeader("Group,Name,Value");
    parser.Table().AddRow("Power,Mode,1");
    // An empty first cell continues the group above, so Limit joins Mode under "Group Power" and
    // three rows give two objects.
    parser.Table().AddRow(",Limit,25");
    parser.Table().AddRow("Thermal,Throttle,On");

    std::unique_ptr<XmlMessaging::List> list(parser.GetPropertiesList(true));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Prop(list.get(), "type"), "properties");
    ASSERT_EQ(list->Objects.size(), 2u);
    EXPECT_EQ(Prop(list->Objects[0], "key"), "Group Power");
    ASSERT_EQ(list->Objects[0]->Properties.size(), 2u);
    EXPECT_EQ(Prop(list->Objects[0]->Properties[1], "name"), "Limit");
    EXPECT_EQ(list->Objects[0]->Properties[1]->Value, "25");
    EXPECT_EQ(Prop(list->Objects[1], "key"), "Group Thermal");
    ASSERT_EQ(list->Objects[1]->Properties.size(), 1u);
    EXPECT_EQ(list->Objects[1]->Properties[0]->Value, "On");

    // Passing false gives the table form of the same rows: one object for each of the three, with
    // cell names taken from the header.
    std::unique_ptr<XmlMessaging::List> table(parser.GetPropertiesList(false));
    EXPECT_EQ(Prop(table.get(), "type"), "table");
    ASSERT_EQ(table->Objects.size(), 3u);
    EXPECT_EQ(Prop(table->Objects[2]->Properties[2], "name"), "Value");
}

TEST(ParserLists, PropertiesFormOfOtherShapes)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> rows;
        const char* type; // "" for null
        size_t objects;
    };
    // The number of cells in the rows decides the form. An empty table still gives a list, with no
    // objects, while the mixed shape gives null.
    const std::vector<Case> cases = {
        {"empty", {}, "properties", 0},
        {"two cells: one object", {"Model,X", "Serial,Y"}, "properties", 1},
        {"four cells: the table form", {"a,b,c,d"}, "table", 1},
        {"a group then one cell: nothing", {"Power,Mode,1", "lonely"}, "", 0},
        {"continuation before any group adds nothing", {",Mode,1", "Power,Limit,2"}, "properties", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RowsParser parser(nullptr);
        for (const std::string& row : c.rows)
            parser.Table().AddRow(row);
        std::unique_ptr<XmlMessaging::List> list(parser.GetPropertiesList(true));
        // The null case must leave the loop body here, before the list is dereferenced below.
        if (std::string(c.type).empty())
        {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Prop(list.get(), "type"), c.type);
        EXPECT_EQ(list->Objects.size(), c.objects);
    }
}

} // namespace
