// The line end the program writes: files, boxes and the status box all use
// Windows' carriage return and line feed.
#pragma once

#include <string>

namespace tessawin {

inline const std::string CRLF = "\r\n";

}  // namespace tessawin
