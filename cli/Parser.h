#pragma once

#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "cli/Feature.h"

class TextRow;
class TextTable;

namespace XmlMessaging
{
class List;
}

// The base of every feature that reads data from a drive and presents it as a table. It owns its
// output table, which the subclass fills in Execute (through the protected `table` pointer or
// AddText) and which callers print, save as delimited text or turn into an XML list. The table
// pointer is never null between construction and destruction. A parser carries no callbacks.
class Parser : public Feature
{
public:
    ~Parser() override;

    // Does nothing and returns false.
    bool Execute() override;
    // Status 1, then run state 2.
    void Initialize() override;
    // "" unless the subclass names itself.
    virtual std::string GetDisplayName();
    virtual void ToPropertyTree(boost::property_tree::ptree& tree) = 0;

    // ---- The table (owned by the parser) ----
    TextTable* GetTable() const;
    // Deletes the table and installs a new empty one; earlier row pointers become invalid.
    void ResetTable();
    void AddText(const std::string& text, const std::string& separator);
    void SetColumnWidth(int column, int width);
    std::vector<TextRow*> GetDataRows() const;

    // ---- Renderings (header rows included unless a flag says otherwise) ----
    std::string ToText(bool indent, bool boxed);
    std::string ToText(bool indent);
    // Boxed without indent: the form the command-line entries print.
    std::string ToText();
    std::string ToCsv(bool includeHeaders);
    std::string ToCsv();
    std::string ToDelimitedText(const std::string& separator, bool includeHeaders);
    std::string ToDelimitedText(const std::string& separator);

    // ---- File writers: true when the file was opened and written; they print nothing ----
    bool WriteText(const std::string& path, bool indent, bool append, bool boxed);
    bool WriteText(const std::string& path, bool indent, bool append);
    bool WriteText(const std::string& path, bool indent);
    bool WriteDelimited(const std::string& path, const std::string& separator, bool append, bool includeHeaders);
    bool WriteDelimited(const std::string& path, const std::string& separator, bool append);
    // Replaces the file, header rows included: the form the command-line entries save with ",".
    bool WriteDelimited(const std::string& path, const std::string& separator);

    // ---- The run of a table option ----
    // Runs the parser made ready by its constructor (Execute when the status is 1); on success
    // shows the table on the command line when there is no file name, or writes it
    // comma-delimited to the file (122 when that fails). Returns the status; `toReply` becomes
    // true when the success goes to a message reply instead (no front end, no file name).
    FeatureStatus RunAndShow(const std::string& fileName, bool onCommandLine, bool& toReply);

    // ---- XML list forms for message replies; the caller owns the result ----
    // "type" "table": one Object per data row ("row", "key"), one Property per cell ("column",
    // "row", "name" from the last header row, the cell text as value).
    XmlMessaging::List* GetTableList();
    // false: GetTableList. true: "type" "properties" built from two-cell (name, value) or
    // three-cell (group, name, value) rows; a row of another width gives the table form, or
    // null once a group was seen.
    XmlMessaging::List* GetPropertiesList(bool propertiesForm);

protected:
    explicit Parser(DeviceManagement::Device* boundDevice);
    Parser();
    // The table built from the text: one row per line, cells cut at the separator, leading
    // quoted lines as header rows.
    Parser(const std::string& text, const std::string& separator);

    // The key every list row starts from: the device's serial number, "" without one.
    std::string GetRowKey() const;

    TextTable* table = nullptr;
};
