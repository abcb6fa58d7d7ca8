/*
 * Holds a feature's result in one TextTable and gives it out as text, files or XML lists. Execute
 * in the subclass fills the table and sets the status, from which RunAndShow decides whether the
 * table is shown, saved or left for a reply. The rendering and writing methods forward to the
 * table, so they give whatever it holds at that moment. The list methods walk its header and data
 * rows and build new objects, leaving the table as it is.
 */
#include "cli/Parser.h"

#include <iostream>
#include <memory>

#include "core/ConsoleWriter.h"
#include "core/StringConversions.h"
#include "core/TextCell.h"
#include "core/TextRow.h"
#include "core/TextTable.h"
#include "core/XmlList.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"

Parser::Parser(DeviceManagement::Device* boundDevice) : Feature(boundDevice, nullptr), table(new TextTable()) {}

Parser::Parser() : Feature(nullptr, nullptr), table(new TextTable()) {}

Parser::Parser(const std::string& text, const std::string& separator)
    : Feature(nullptr, nullptr), table(new TextTable(text, separator))
{
}

Parser::~Parser()
{
    delete table;
    table = nullptr;
}

// The status stays as it was, so with this default RunAndShow returns Status::Ready and shows
// nothing.
bool Parser::Execute()
{
    return false;
}

void Parser::Initialize()
{
    SetStatus(Status::Ready);
    SetState(FeatureState::NotCompleted);
}

std::string Parser::GetDisplayName()
{
    return "";
}

TextTable* Parser::GetTable() const
{
    return table;
}

void Parser::ResetTable()
{
    // The new table exists before the old one goes, so the pointer is never left dangling.
    auto* fresh = new TextTable();
    delete table;
    table = fresh;
}

void Parser::AddText(const std::string& text, const std::string& separator)
{
    table->AddText(text, separator);
}

void Parser::SetColumnWidth(int column, int width)
{
    table->SetColumnWidth(column, width);
}

std::vector<TextRow*> Parser::GetDataRows() const
{
    return table->GetDataRows();
}

std::string Parser::ToText(bool indent, bool boxed)
{
    return table->ToText(indent, boxed);
}

std::string Parser::ToText(bool indent)
{
    return table->ToText(indent, true);
}

std::string Parser::ToText()
{
    return table->ToText(false, true);
}

// The outcome is read from GetStatus, not from what Execute returns, so Execute must set the
// status. A status other than Ready skips Execute: an earlier refusal comes back unchanged, and an
// earlier success shows the table already held.
FeatureStatus Parser::RunAndShow(const std::string& fileName, bool onCommandLine, bool& toReply)
{
    toReply = false;
    if (GetStatus() == Status::Ready)
        Execute();
    const FeatureStatus result = GetStatus();
    if (result != Status::Success)
        return result;
    // A file name wins over the screen: when both apply, the table is only written to the file.
    if (onCommandLine && fileName.empty())
    {
        WriteMarkupText(std::cout, ToText());
        std::cout << std::endl;
        return result;
    }
    if (!fileName.empty())
        return WriteDelimited(fileName, ",") ? result : Status::FileWriteFailed;
    toReply = true;
    return result;
}

std::string Parser::ToCsv(bool includeHeaders)
{
    return table->ToDelimitedText(",", includeHeaders);
}

std::string Parser::ToCsv()
{
    return table->ToDelimitedText(",", true);
}

std::string Parser::ToDelimitedText(const std::string& separator, bool includeHeaders)
{
    return table->ToDelimitedText(separator, includeHeaders);
}

std::string Parser::ToDelimitedText(const std::string& separator)
{
    return table->ToDelimitedText(separator, true);
}

bool Parser::WriteText(const std::string& path, bool indent, bool append, bool boxed)
{
    return table->WriteText(path, indent, append, boxed);
}

bool Parser::WriteText(const std::string& path, bool indent, bool append)
{
    return table->WriteText(path, indent, append, true);
}

// The shorter overloads fill in the same defaults: replace the file, draw the box, include the
// header rows.
bool Parser::WriteText(const std::string& path, bool indent)
{
    return table->WriteText(path, indent, false, true);
}

bool Parser::WriteDelimited(const std::string& path, const std::string& separator, bool append, bool includeHeaders)
{
    return table->WriteDelimited(path, separator, append, includeHeaders);
}

bool Parser::WriteDelimited(const std::string& path, const std::string& separator, bool append)
{
    return table->WriteDelimited(path, separator, append, true);
}

bool Parser::WriteDelimited(const std::string& path, const std::string& separator)
{
    return table->WriteDelimited(path, separator, false, true);
}

std::string Parser::GetRowKey() const
{
    if (device == nullptr)
        return "";
    return device->GetStringAttribute(DeviceManagement::DevAttr::SerialNumber);
}

// Walks every data row cell by cell, matching each cell to the last header row by its column
// index.
XmlMessaging::List* Parser::GetTableList()
{
    const std::string rowKey = GetRowKey();
    auto* list = new XmlMessaging::List();
    list->SetProperty("type", "table");

    const TextTable::RowList headers = table->GetHeaderRows();
    const TextRow* lastHeader = headers.empty() ? nullptr : headers.back();
    const TextTable::RowList rows = table->GetDataRows();

    for (size_t r = 0; r < rows.size(); ++r)
    {
        auto* object = new XmlMessaging::Object();
        object->SetProperty("row", ToDecimalString(r));
        // The plain row key is set first, so a row without a key column still has one.
        object->SetProperty("key", rowKey);
        const int64_t cellCount = rows[r]->GetCellCount();
        for (int64_t c = 0; c < cellCount; ++c)
        {
            const TextCell* cell = rows[r]->GetCell(static_cast<int>(c));
            // A missing cell becomes an empty text instead of being skipped, so each column index
            // still has its property.
            const std::string text = cell != nullptr ? cell->GetText() : "";
            auto* property = new XmlMessaging::Property();
            property->SetProperty("column", ToDecimalString(static_cast<uint64_t>(c)));
            property->SetProperty("row", ToDecimalString(r));
            // Cells beyond the width of the header row get no name but keep their column and row
            // numbers.
            if (lastHeader != nullptr && c < lastHeader->GetCellCount())
            {
                const TextCell* headerCell = lastHeader->GetCell(static_cast<int>(c));
                if (headerCell != nullptr)
                {
                    // A cell under a key header makes the object's key unique: serial "S1" and
                    // cell "05" give "S1.05". With several key columns the last one counts, since
                    // each starts again from rowKey.
                    if (headerCell->IsKey())
                        object->SetProperty("key", rowKey + "." + text);
                    property->SetProperty("name", headerCell->GetText());
                }
            }
            property->Value = text;
            object->Properties.push_back(property);
        }
        list->Objects.push_back(object);
    }
    return list;
}

XmlMessaging::List* Parser::GetPropertiesList(bool propertiesForm)
{
    if (!propertiesForm)
        return GetTableList();

    // The list is held by a smart pointer because a row of another width leaves early, and the
    // part built so far must then be freed.
    auto list = std::make_unique<XmlMessaging::List>();
    list->SetProperty("type", "properties");
    const TextTable::RowList headers = table->GetHeaderRows();
    const TextTable::RowList rows = table->GetDataRows();

    // The object being filled stays out of the list until the next group starts or the rows end.
    std::unique_ptr<XmlMessaging::Object> current;
    bool grouped = false;
    auto cellText = [](const TextRow* row, int index) {
        const TextCell* cell = row->GetCell(index);
        return cell != nullptr ? cell->GetText() : std::string();
    };
    auto addProperty = [](XmlMessaging::Object& object, const std::string& name, const std::string& value) {
        auto* property = new XmlMessaging::Property();
        property->SetProperty("name", name);
        property->Value = value;
        object.Properties.push_back(property);
    };

    for (const TextRow* row : rows)
    {
        const int64_t cells = row->GetCellCount();
        if (cells == 2)
        {
            // Two-cell rows do not open groups: they join the current object, or share one object
            // without a key when there is none yet.
            if (!current)
                current = std::make_unique<XmlMessaging::Object>();
            addProperty(*current, cellText(row, 0), cellText(row, 1));
        }
        else if (cells == 3)
        {
            const std::string group = cellText(row, 0);
            if (!group.empty())
            {
                // The finished group goes into the list before its pointer is reused. Without
                // release() the smart pointer would delete an object the list still points to.
                if (current)
                    list->Objects.push_back(current.release());
                std::string key;
                for (const TextRow* header : headers)
                {
                    // The first cell of each three-cell header row is put before the group name: a
                    // header cell "Log" and the group "Health" give the key "Log Health".
                    if (header->GetCellCount() == 3)
                        key += cellText(header, 0) + " ";
                }
                key += group;
                current = std::make_unique<XmlMessaging::Object>();
                current->SetProperty("key", key);
            }
            grouped = true;
            // An empty group cell continues the current object. Before the first named group there
            // is no object, so nothing is added.
            if (current)
                addProperty(*current, cellText(row, 1), cellText(row, 2));
        }
        else
        {
            // Not a property table: the rows do not have one shape.
            return grouped ? nullptr : GetTableList();
        }
    }
    // The last object has no following group to push it, so it is added here. An empty table gives
    // a list without objects.
    if (current)
        list->Objects.push_back(current.release());
    return list.release();
}
