// Running a check in a process of its own on Windows: the program started again with the
// check's command, its output and report read from one pipe; and any job so, sharing this
// program's output. Checks may run side by side from threads of the validator: each waits for
// its own process, not for the pipe to close.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>

#include "validate/runcheck.h"

namespace fxhost::validation {

namespace {

// An argument as the Windows command line quotes it.
std::string Quoted(const std::string& argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

const struct {
    DWORD code;
    const char* what;
} exceptionNames[] = {
    {0xC0000005, "access violation"},
    {0xC00000FD, "stack overflow"},
    {0xC0000094, "integer division by zero"},
    {0xC000001D, "illegal instruction"},
    {0x80000003, "breakpoint"},
    {0xC0000409, "stack buffer overrun"},
    {0xC0000374, "heap corruption"},
    {0xC0000096, "privileged instruction"},
};

// In a check's process: a crash ends the process with the exception's code, at once, without
// the system's crash dialog.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Waits for the started process until the timeout, where it is stopped, calling `meanwhile`
// now and then; tells `end` how the process ended, and closes its handles.
void AwaitEnd(PROCESS_INFORMATION& process, int timeoutSeconds, ProcessEnd& end,
              const std::function<void()>& meanwhile) {
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeoutSeconds) * 1000;
    for (;;) {
        meanwhile();
        if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) break;
        if (GetTickCount64() >= deadline) {
            end.timedOut = true;
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!end.timedOut && (code >= 0xC0000000 || code == 0x80000003)) {
        end.crashed = true;
        end.crash = "exception " + Hex(code);
        for (const auto& known : exceptionNames)
            if (known.code == code) end.crash += std::string(" (") + known.what + ")";
    } else {
        end.status = int(code);
    }
}

// This program's own path.
std::string ProgramPath() {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program - 1);
    return program;
}

}  // namespace

ProcessEnd RunInProcessOfItsOwn(const std::string& name, const ValidateSettings& settings) {
    ProcessEnd end;
    const std::string program = ProgramPath();
    std::string command = Quoted(program);
    for (const std::string& argument : CheckArguments(name, settings)) command += " " + Quoted(argument);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        end.crashed = true;
        end.crash = "cannot make a pipe";
        return end;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    const BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        end.crashed = true;
        end.crash = "cannot start the check's process (error " + std::to_string(GetLastError()) + ")";
        return end;
    }
    // The check's output and its report share the pipe; reading while waiting keeps it from
    // filling up.
    std::string printed;
    const auto drain = [&] {
        for (DWORD available = 0;
             PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0;) {
            char buffer[4096];
            DWORD n = 0;
            if (!ReadFile(readEnd, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr) || n == 0)
                break;
            printed.append(buffer, n);
        }
    };
    AwaitEnd(process, settings.timeoutSeconds, end, drain);
    drain();
    CloseHandle(readEnd);
    end.report = printed;
    end.output = printed;
    return end;
}

void PrepareCheckProcess() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
}

}  // namespace fxhost::validation

namespace fxhost {

ProcessEnd RunApart(const std::function<int()>&, const std::vector<std::string>& arguments,
                    int timeoutSeconds) {
    ProcessEnd end;
    const std::string program = validation::ProgramPath();
    std::string command = validation::Quoted(program);
    for (const std::string& argument : arguments) command += " " + validation::Quoted(argument);
    std::cout.flush();
    std::fflush(nullptr);
    // The process writes where this one does.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        end.crashed = true;
        end.crash = "cannot start a process of its own (error " + std::to_string(GetLastError()) + ")";
        return end;
    }
    validation::AwaitEnd(process, timeoutSeconds, end, [] {});
    return end;
}

}  // namespace fxhost
