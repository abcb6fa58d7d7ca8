#pragma once

#include <istream>
#include <ostream>
#include <string>

// The yes/no question destructive features ask before they act. The warning is laid out at 70
// columns (colour markup allowed) and followed by a line end; a non-empty question follows with
// " (Y|N): ". One character is read and the rest of the line discarded; true only for "Y" or
// "y" (end of input counts as "n"). It knows nothing of "-force": the feature tests that first,
// and a "no" ends the feature with status 81.
bool Confirm(const std::string& warning, const std::string& question);
// The same on the given streams (the tests' seam).
bool Confirm(const std::string& warning, const std::string& question, std::istream& in, std::ostream& out);
