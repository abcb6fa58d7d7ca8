/*
 * Cuts identify row text into table rows for the formatters, and gives every formatter its
 * starting state: CNS 0, NSID 0 and status ready.
 */
#include "parsers/identify/ParseIdentify.h"

#include <list>

#include "core/TextTable.h"

ParseIdentify::ParseIdentify(DeviceManagement::Device* device) : Parser(device)
{
    cns = 0;
    nsid = 0;
    SetStatus(Status::Ready);
}

ParseIdentify::~ParseIdentify() = default;

void ParseIdentify::AddRowText(TextTable& table, const std::string& text)
{
    // Position, name, value: the third cell takes the rest of the line.
    constexpr size_t MaximumCells = 3;
    size_t lineStart = 0;
    while (true)
    {
        const size_t lineEnd = text.find('\n', lineStart);
        const std::string line = text.substr(lineStart, lineEnd == std::string::npos ? std::string::npos
                                                                                     : lineEnd - lineStart);
        std::list<std::string> cells;
        size_t cellStart = 0;
        // Stops while one cell is still free, so "4-23~Serial Number~A~B" gives "4-23", "Serial
        // Number" and "A~B".
        while (cells.size() + 1 < MaximumCells)
        {
            const size_t separator = line.find('~', cellStart);
            if (separator == std::string::npos)
                break;
            cells.push_back(line.substr(cellStart, separator - cellStart));
            cellStart = separator + 1;
        }
        cells.push_back(line.substr(cellStart));
        table.AddDataRow(cells);
        // Tested after the row is added, so the last line needs no line end; text that does end in
        // "\n" gets an extra empty row.
        if (lineEnd == std::string::npos)
            break;
        lineStart = lineEnd + 1;
    }
}
