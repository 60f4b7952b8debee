#pragma once

#include <functional>
#include <memory>
#include <string>

#include <windows.h>

namespace Tiravo {
class App;
}

constexpr wchar_t instanceMutexName[] = L"PENDRAVINE_G19";
constexpr UINT errorBoxStyle = MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST;

using AppFactory = std::function<std::unique_ptr<Tiravo::App>(HINSTANCE)>;

// The program: single-instance check, start delay, build and run the
// application, report what escaped. Returns the process exit code.
int runEntry(HINSTANCE instance, const std::wstring& commandLine, const AppFactory& makeApp,
             const wchar_t* mutexName = instanceMutexName);

