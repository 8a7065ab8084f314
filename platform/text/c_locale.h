// Numbers in the C locale for code we do not own.
#pragma once

#include <locale.h>

namespace text {

// While it lives, the calling thread's C library formats and reads numbers in
// the C locale, whatever the process's locale: for libraries that print
// numbers with printf (libxlsxwriter's cells and column widths).
class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t previous_ = nullptr;
};

}  // namespace text
