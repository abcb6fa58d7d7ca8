#pragma once

#include <string>
#include <string_view>

// A name another user may have chosen (a file in a shared folder, a link's target) made safe to
// print on root's terminal and in the log: a newline, an escape code or a stray byte would
// otherwise forge lines, colours or a false success message. Control characters (C0, DEL and
// the C1 range) become "\n", "\t", "\r" or "\xHH"; bytes that are not valid UTF-8 become "\xHH";
// a backslash becomes "\\" so that an escape in the output is never ambiguous. Printable ASCII
// and valid UTF-8 text pass unchanged.
std::string PrintableText(std::string_view text);
