/*
 * Spawns one command, polls until it has ended and been reaped, and turns the usage and wait
 * status the kernel reports into a Timing.
 */
#include "bench/timed_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Timing runOnce(const std::vector<std::string>& argv, const std::string& folder, const char* bench)
{
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Takes effect before the program is loaded, so a relative path in argv[0] would be looked up
    // from `folder`.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "%s: cannot run %s: %s\n", bench, args[0], std::strerror(spawned));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        // Gives 0 while the child still runs; polling instead of blocking leaves room for the time
        // limit, at a resolution of about a millisecond.
        const pid_t waited = wait4(child, &status, WNOHANG, &usage);
        if (waited == child) {
            break;
        }
        if (waited < 0) {
            std::perror("wait4");
            std::exit(1);
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(runLimitSeconds)) {
            // The loop goes on to reap the child, so a run ended here shows a time above the limit
            // and status 128 + 9 = 137.
            kill(child, SIGKILL);
        }
        usleep(1000);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return Timing{elapsed.count(), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}
