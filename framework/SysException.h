#pragma once

#include <string>

namespace Tiravo {

// The error that ends the program: the entry shows it in a message box.
class SysException {
public:
    SysException(std::wstring message, std::wstring title)
        : message(std::move(message)), title(std::move(title)) {}

    std::wstring message;
    std::wstring title;
};

}  // namespace Tiravo
