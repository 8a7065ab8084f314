// Small text helpers the tabs share: ASCII upper case, blanks trimmed, blank
// lines told, and HTML escaping.
#pragma once

#include <string>

// The ASCII letters in upper case, every other byte as it is.
std::string Upper(std::string s);

// Without blanks and tabs at either end.
std::string Trimmed(const std::string& s);

// A line that holds nothing but blanks, tabs and carriage returns.
bool IsBlankLine(const std::string& line);

// & < > " and ' as entities.
std::string HTML_Escape(const std::string& s);
