// Line ends as every line reader of the program takes them: LF, CR-LF, and a
// CR alone (old Mac text), also when one kind follows another in a file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

struct LineEndCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// Cases that read alike through every reader (none empty, none with a
// Ctrl-Z, where the readers differ on purpose).
inline std::vector<LineEndCase> LineEndCases() {
    std::vector<LineEndCase> cases = {
        {"lf", "a,b\nc\n", {"a,b", "c"}},
        {"crlf", "a,b\r\nc\r\n", {"a,b", "c"}},
        {"cr alone", "a,b\rc\r", {"a,b", "c"}},
        {"cr alone, no final end", "a,b\rc", {"a,b", "c"}},
        {"lf heading, cr data", "h\n1\r2\r3\r", {"h", "1", "2", "3"}},
        {"crlf heading, cr data", "h\r\n1\r2", {"h", "1", "2"}},
        {"cr heading, lf data", "h\r1\n2\n", {"h", "1", "2"}},
        {"blank cr lines", "a\r\rb\r", {"a", "", "b"}},
        {"cr cr lf is one end", "a\r\r\nb\r\n", {"a", "b"}},
        {"a cr inside a quoted field ends the line", "\"x\ry\",1\n", {"\"x", "y\",1"}},
        {"only a cr", "\r", {""}},
    };
    // LF lines past the first megabyte read, then CR alone: the readers'
    // blocks end somewhere among the CR lines.
    {
        LineEndCase c{"lf for a megabyte, then cr", "h\n", {"h"}};
        int i = 0;
        while (c.bytes.size() < (std::size_t{1} << 20) + 100) {
            c.bytes += std::to_string(++i) + ",lf\n";
            c.lines.push_back(std::to_string(i) + ",lf");
        }
        for (int k = 0; k < 1000; ++k) {
            c.bytes += std::to_string(++i) + ",cr\r";
            c.lines.push_back(std::to_string(i) + ",cr");
        }
        cases.push_back(std::move(c));
    }
    // CR-LF and CR runs split by every block size a reader may use (1 MiB,
    // the library's 64 KiB look, 4 KiB), so that the CR is the last byte
    // read and the LF the first of the next read.
    for (std::size_t block : {std::size_t{1} << 20, std::size_t{1} << 16, std::size_t{4096}}) {
        for (const char* tail : {"\r\n", "\r\rz\r\n", "\r\r\n"}) {
            LineEndCase c{"a cr at a block's end", std::string(block - 1, 'p'), {}};
            c.bytes += tail;
            c.bytes += "q\r\n";
            c.lines.push_back(std::string(block - 1, 'p'));
            if (std::string(tail) == "\r\rz\r\n") c.lines.insert(c.lines.end(), {"", "z"});
            c.lines.push_back("q");
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

}  // namespace testsupport
