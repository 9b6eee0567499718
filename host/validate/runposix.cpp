// Running a check in a process of its own on POSIX systems: a fork of the validator, whose
// report and output come back through two pipes; and any job in a fork sharing the program's
// output. A run over real scores starts its cases side by side from threads; a fork of a
// process with threads holds their locks and memory without them, so there the fork starts the
// program again with the check's command (as on Windows), and its report comes back with its
// output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <vector>

#include "validate/runcheck.h"

namespace fxhost::validation {

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Waits for the child until the deadline, where it is stopped: asked with SIGTERM, so that a
// file it was writing goes, then killed if it is still there a second later. Tells `end` how
// the child ended.
void AwaitEnd(pid_t child, Deadline deadline, ProcessEnd& end) {
    int status = 0;
    while (!end.timedOut && waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            end.timedOut = true;
            break;
        }
        usleep(5000);
    }
    if (end.timedOut) {
        kill(child, SIGTERM);
        for (int waited = 0; waited < 200 && waitpid(child, &status, WNOHANG) == 0; ++waited) usleep(5000);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else if (WIFSIGNALED(status)) {
        end.crashed = true;
        end.crash = "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    } else {
        end.status = WEXITSTATUS(status);
    }
}

}  // namespace

ProcessEnd RunInProcessOfItsOwn(const std::string& name, const ValidateSettings& settings) {
    ProcessEnd end;
    // Built before the fork: between fork and exec only async-signal-safe calls are made.
    const bool fresh = !settings.scores.empty();
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    char program[4096] = {};
    if (fresh) {
        arguments = CheckArguments(name, settings);
        if (readlink("/proc/self/exe", program, sizeof program - 1) <= 0) {
            end.crashed = true;
            end.crash = "cannot find the program to start the check's process";
            return end;
        }
        argv.push_back(program);
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
    }
    // Each pipe belongs to one check: a process started for another does not hold it open.
    int report[2], output[2];
    if (pipe2(report, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        end.crashed = true;
        end.crash = "cannot make a pipe";
        return end;
    }
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The plug-in's output and the sanitizers' reports go to the validator, not the terminal.
        close(report[0]);
        close(output[0]);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        close(output[1]);
        if (fresh) {
            execv(program, argv.data());
            _exit(127);
        }
        const std::string text = RunCheckHere(name, settings);
        for (std::size_t written = 0; written < text.size();) {
            const ssize_t n = write(report[1], text.data() + written, text.size() - written);
            if (n <= 0) break;
            written += std::size_t(n);
        }
        // The process ends as the host's does, running the exit handlers a plug-in may have left
        // behind: a status they end it with is the plug-in's fault, and the verdict must show it.
        std::exit(0);
    }
    close(report[1]);
    close(output[1]);
    if (child < 0) {
        close(report[0]);
        close(output[0]);
        end.crashed = true;
        end.crash = "cannot start the check's process";
        return end;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeoutSeconds);
    const auto remaining = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return int(std::max<long long>(left.count(), 0));
    };
    pollfd fds[2] = {{report[0], POLLIN, 0}, {output[0], POLLIN, 0}};
    std::string* into[2] = {&end.report, &end.output};
    int open = 2;
    while (open > 0 && !end.timedOut) {
        const int ready = poll(fds, 2, remaining());
        if (ready == 0) {
            end.timedOut = true;
            break;
        }
        if (ready < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, std::size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    AwaitEnd(child, deadline, end);
    for (pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    if (fresh) end.report = end.output;
    return end;
}

// A forked check's process needs nothing more: a crash ends it with its signal.
void PrepareCheckProcess() {}

}  // namespace fxhost::validation

namespace fxhost {

ProcessEnd RunApart(const std::function<int()>& job, const std::vector<std::string>&, int timeoutSeconds) {
    ProcessEnd end;
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int status = job();
        std::cout.flush();
        // The process ends as the host's does, running the exit handlers a plug-in may have left.
        std::exit(status);
    }
    if (child < 0) {
        end.crashed = true;
        end.crash = "cannot start a process of its own";
        return end;
    }
    validation::AwaitEnd(child, std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds), end);
    return end;
}

}  // namespace fxhost
