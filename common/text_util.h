// Small text helpers the tabs share: blank lines told, and HTML and XML
// escaping. (ASCII case and trimming: platform/text.)
#pragma once

#include <string>

// At least one character, every one a digit 0 to 9.
bool AllDigits(const std::string& s);

// A line that holds nothing but blanks, tabs and carriage returns.
bool IsBlankLine(const std::string& line);

// & < > and " as entities, and ' as `apostrophe`.
std::string MarkupEscape(const std::string& s, const char* apostrophe);

// & < > " and ' as entities.
std::string HTML_Escape(const std::string& s);
