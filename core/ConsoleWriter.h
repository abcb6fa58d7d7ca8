#pragma once

#include <list>
#include <ostream>
#include <string>
#include <vector>

// The console writer. Texts may carry the marker "TRANS_" (removed wherever it occurs, upper
// case only) and colour pieces "<c:NAME>text</c>" (lower-case tags, no nesting). Only the plain
// text is ever written: no colour sequence and no marker reaches a console or a file.
// A text counts as marked up only when it holds both "<c:" and "</c>" (case ignored).

// Writes the plain text of the text (up to its first NUL) and returns the stream. No line end.
std::ostream& WriteMarkupText(std::ostream& stream, const std::string& text);
// The plain runs and whole colour pieces of the text, in order.
std::vector<std::string> SplitMarkupPieces(const std::string& text);
// The colour name of the first colour piece, or "".
std::string GetMarkupColour(const std::string& text);
// The text with every colour tag removed (each colour piece replaced by its coloured text).
std::string StripMarkup(const std::string& text);
// The plain text WriteMarkupText would write ("TRANS_" removed, markup reduced, cut at NUL).
std::string ToPlainText(const std::string& text);
// Appends the text cut at the delimiter characters like SplitString; each piece taken from a
// coloured run is wrapped again in its colour's markup, so every word keeps its colour.
void SplitKeepingMarkup(const std::string& text, std::list<std::string>& pieces,
                        const std::string& delimiters);
