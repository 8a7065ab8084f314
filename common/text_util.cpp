/*
 * Character tests and escaping for HTML and XML text: MarkupEscape builds the escaped copy in one
 * pass, and HTML_Escape is that pass with a numeric entity for the apostrophe.
 */
#include "common/text_util.h"

bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsBlankLine(const std::string& line) {
    // An empty line counts as blank, since find_first_not_of on "" gives npos.
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

std::string MarkupEscape(const std::string& s, const char* apostrophe) {
    std::string r;
    // Reserves room for an eighth more, e.g. 80 characters reserve 90; more entities than that
    // just grow the string again.
    r.reserve(s.size() + s.size() / 8);
    for (char c : s) {
        switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '"':
                r += "&quot;";
                break;
            case '\'':
                r += apostrophe;
                break;
            default:
                r += c;
        }
    }
    return r;
}

std::string HTML_Escape(const std::string& s) {
    return MarkupEscape(s, "&#39;");
}
