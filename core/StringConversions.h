#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

// Tests, conversions, formatting, splitting and dumps of texts and numbers. Nothing here throws
// or reports an error: every function gives a neutral value (0, false, "", null) instead.
// Case is folded with tolower in the "C" locale, so only A-Z change. Hex output is upper case
// without prefix.

// ---- Tests ----
bool IsDigits(const std::string& text);        // every char '0'..'9'; true for ""
bool IsNumeric(const std::string& text);       // optional leading '-', then digits and '.'
bool IsHexString(const std::string& text);     // hex digits, optional "0x"/"0X" prefix
bool StartsWith(const std::string& text, const std::string& prefix);  // strncmp over prefix
bool EqualsNoCase(const std::string& text, const std::string& other);
bool ContainsNoCase(const std::string& text, const std::string& pattern);  // "" is contained
// Boost.Regex Perl syntax, unanchored search; false when the pattern does not compile.
bool RegexSearch(const std::string& text, const std::string& pattern);

// ---- Text to number ----
// Formatted stream input of a decimal integer; 0 when nothing reads, the nearest int64 limit
// when the number does not fit.
int64_t ToInteger(const std::string& text);
// The same in hexadecimal ("0x"/"0X" accepted) after the console writer's rules are applied.
int64_t HexToInteger(const std::string& text);
// HexToInteger for a "0x" text that passes IsHexString, else ToInteger.
int64_t ParseNumber(const std::string& text);
// Two hex digits per byte. Null for an odd length (count not written); otherwise a buffer from
// AllocZeroed (free with FreeBuffer), zero-length for "".
uint8_t* HexTextToBytes(const std::string& text, uint32_t& count);

// ---- Number to text ----
std::string ToDecimalString(uint64_t value, int width = 0);        // '0'-filled to width
std::string ToSignedDecimalString(int64_t value, int width = 0);   // fill ahead of the sign
std::string ToHexString(uint64_t value, int width = 0);            // '0'-filled to width
// Fixed notation, precision digits after the point, '0'-filled to width. Note the order:
// width, precision, value.
std::string ToFixedString(int width, int precision, double value);
std::string BytesToHexString(const uint8_t* bytes, int64_t count);  // "" for count <= 0
std::string JoinBytes(const uint8_t* bytes, int64_t count);         // "1~2~255"; "" for <= 0
// Bytes in MB, GB, TB or PB (base 1000 or 1024), as an integer or with two decimals.
std::string FormatSize(int64_t byteCount, bool base1000, bool integer);
std::string BoolToText(bool value);                                 // "True" / "False"

// ---- Shaping texts ----
std::string ReplaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement);
// Appends blanks until the length without colour markup reaches the width.
std::string PadRight(const std::string& text, int64_t width);
// Removes every character outside 32..126, then trims blanks at both ends.
void CleanText(std::string& text);
// Appends the pieces of the text cut at every character of the delimiters (up to their first
// NUL); empty pieces stay, so n delimiters give n + 1 pieces. The list is never cleared.
void SplitString(const std::string& text, std::list<std::string>& pieces,
                 const std::string& delimiters);
// The same pieces as a new vector.
std::vector<std::string> SplitString(const std::string& text, const std::string& delimiters);
// The pieces of SplitString inserted in order at the FRONT of the vector.
void SplitToVector(const std::string& text, std::vector<std::string>& pieces,
                   const std::string& delimiters);
// A copy with its own storage, ending at the text's first NUL.
std::string DeepCopyString(const std::string& text);
// A malloc'ed NUL-terminated copy (free with free()), null when malloc fails.
char* DuplicateCString(const std::string& text);
// Copies count bytes and returns 0. Never writes past the destination: when count exceeds
// destinationSize, or a pointer is null while count is not 0, nothing is copied and the result
// is ERANGE (or EINVAL for a null pointer).
int SafeMemcpy(void* destination, std::size_t destinationSize, const void* source,
               std::size_t count);

// ---- Dumps and XML ----
// Offset (4+ hex digits), ": ", bytes as "XX " with an extra blank after every eighth byte when
// the line goes on, a blank, then the printable bytes ('!'..'~', others '.'). Lines joined by
// "\n", none after the last. A bytesPerLine below 1 is taken as 16.
std::string HexDump(const uint8_t* bytes, uint64_t length, int bytesPerLine);
// 16 bytes per line, digits without blanks, one blank after every fourth byte.
std::string CompactHexDump(const uint8_t* bytes, uint64_t length);
// write_xml with indent character blank, count 0, encoding "utf-8"; on failure what was written.
std::string PtreeToXmlText(const boost::property_tree::ptree& tree);
// Parses (whitespace trimmed) after the console writer's rules; on success the tree's content
// is replaced and true returned; on a parse error the tree is left as it was and false returned.
// A document whose names or values hold a NUL (the reader turns "&#0;" and "&#;" into one) is a
// parse error: the value would be cut there by whoever reads it as text, and written out again
// the document no longer reads.
bool XmlTextToPtree(const std::string& xmlText, boost::property_tree::ptree& tree);
// Whether a name or value anywhere in the tree (attributes included) holds a NUL.
bool XmlTreeHoldsNul(const boost::property_tree::ptree& tree);
