// Running a check in a process of its own on Windows: the program started again with the
// check's command, its output and report read from one pipe. Checks may run side by side from
// threads of the validator: each waits for its own process, not for the pipe to close.
#include <windows.h>

#include <algorithm>
#include <cstdio>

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

}  // namespace

ProcessEnd RunInProcessOfItsOwn(const std::string& name, const ValidateSettings& settings) {
    ProcessEnd end;
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program - 1);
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
    const BOOL started =
        CreateProcessA(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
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
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(settings.timeoutSeconds) * 1000;
    for (;;) {
        drain();
        if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) break;
        if (GetTickCount64() >= deadline) {
            end.timedOut = true;
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    drain();
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    end.report = printed;
    end.output = printed;
    if (!end.timedOut && (code >= 0xC0000000 || code == 0x80000003)) {
        end.crashed = true;
        end.crash = "exception " + Hex(code);
        for (const auto& known : exceptionNames)
            if (known.code == code) end.crash += std::string(" (") + known.what + ")";
    } else {
        end.status = int(code);
    }
    return end;
}

void PrepareCheckProcess() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
}

}  // namespace fxhost::validation
