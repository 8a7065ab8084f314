/*
 * Switches the calling thread to a C locale created once and cached, restoring the previous locale
 * on destruction.
 */
#include "platform/text/c_locale.h"

namespace text {

namespace {

locale_t c_locale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

}  // namespace

CNumericScope::CNumericScope() {
    if (const locale_t c = c_locale()) previous_ = ::uselocale(c);
}

CNumericScope::~CNumericScope() {
    if (previous_) ::uselocale(previous_);
}

}  // namespace text
