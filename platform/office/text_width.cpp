#include "platform/office/text_width.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace office {

namespace {

// Advance widths of the printable ASCII characters (" " to "~") in
// thousandths of an em: Arial's (Liberation Sans, Helvetica and Arimo set
// the same) and Times New Roman's (Liberation Serif, Tinos).
constexpr short kSans[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584,
};
constexpr short kSerif[95] = {
    250, 333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564, 250, 333, 250, 278, 500, 500, 500,
    500, 500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444, 921, 722, 667, 667, 722, 611,
    556, 722, 722, 333, 389, 722, 611, 889, 722, 722, 556, 722, 667, 556, 611, 722, 722, 944, 722,
    722, 611, 333, 278, 333, 469, 500, 333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500,
    278, 778, 500, 500, 500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541,
};

// Calibri's (Carlito sets the same).
constexpr short kCalibri[95] = {
    226, 326, 401, 498, 507, 715, 682, 221, 303, 303, 498, 498, 250, 306, 252, 386, 507, 507, 507,
    507, 507, 507, 507, 507, 507, 507, 268, 268, 498, 498, 498, 463, 894, 579, 544, 533, 615, 488,
    459, 631, 623, 252, 319, 520, 420, 855, 646, 662, 517, 673, 543, 459, 487, 642, 567, 890, 519,
    487, 468, 307, 386, 307, 498, 498, 291, 479, 525, 423, 525, 498, 305, 471, 525, 229, 239, 455,
    229, 799, 525, 527, 525, 525, 349, 391, 335, 525, 452, 715, 433, 453, 395, 314, 460, 314, 498,
};

enum class Face { Sans, Serif, Mono, Other };

Face FaceOf(const std::string& font) {
    std::string f;
    for (char c : font) f += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* n : {"arial", "liberation sans", "helvetica", "arimo"})
        if (f == n) return Face::Sans;
    for (const char* n : {"times new roman", "liberation serif", "times", "tinos"})
        if (f == n) return Face::Serif;
    for (const char* n : {"courier new", "liberation mono", "courier", "cousine"})
        if (f == n) return Face::Mono;
    return Face::Other;
}

// Thousandths of an em of one character; a character outside ASCII is
// taken as a full em.
int Advance(Face face, unsigned char c) {
    if (c < 32 || c > 126) return 1000;
    const int sans = kSans[c - 32], serif = kSerif[c - 32];
    switch (face) {
        case Face::Sans:
            return sans;
        case Face::Serif:
            return serif;
        case Face::Mono:
            return 600;
        default:  // room for a face wider than both
            return std::max(sans, serif) * 6 / 5;
    }
}

}  // namespace

long TextWidthTwips(const std::string& text, const std::string& font, int half_points) {
    const Face face = FaceOf(font);
    long units = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 && (c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte
        units += Advance(face, c);
    }
    // an em is the font size; a point is 20 twips, a half point 10
    return (units * half_points * 10 + 999) / 1000;
}

double WorkbookColumnWidth(const std::string& text) {
    long units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte
        units += (c < 32 || c > 126) ? 1000 : kCalibri[c - 32];
    }
    // 11 pt at 96 dpi is 14 2/3 pixels an em; the digit is 7 pixels wide there
    const double pixels = units * (44.0 / 3.0) / 1000.0;
    return std::ceil((pixels / 7.0 + 1.0) * 100.0) / 100.0;
}

}  // namespace office
