#pragma once

#include "Win32.h"

#include <string>

namespace LcdEmu {

// The call log: one time-stamped UTF-8 line per call, appended with a single
// unbuffered write under a file lock, so a test in another process can read
// it as it grows and two processes' lines never mix.
class LogFile {
public:
    // Leaves the log closed when the file cannot be opened: logging is an aid,
    // not something the applet should notice.
    void open(const std::wstring& path);
    void close() { file_.reset(); }
    void line(const std::string& text);

private:
    File file_;
};

}  // namespace LcdEmu
