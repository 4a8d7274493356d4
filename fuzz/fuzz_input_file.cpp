#include "fuzz/fuzz_input_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "testkit/scratch_folder.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace {

// Never destroyed, so that the removal at exit can still read it.
const std::string& scratchPath()
{
    static const std::string* const path = [] {
        try {
            return new std::string(d88test::makeScratchFolder("kestrel-fuzz").string());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            std::abort();
        }
    }();
    return *path;
}

void removeScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratchPath(), ignored);
}

#ifndef _WIN32
// libFuzzer leaves by _Exit after a crash, a timeout, an interrupt or a
// memory limit, which runs no exit handler. A small process of its own
// session (out of reach of the terminal's ^C) waits for the end of a pipe
// only this process holds, which the kernel closes however the process
// ends, and then removes the folder. It is no child of this process either:
// CTest, at a test's timeout, kills the test and all its descendants.
void startRemover(const std::string& folder)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::abort();
    }
    // With standard input closed the read end may be 0 itself, which dup2
    // would leave to be closed at exec.
    if (ends[0] == 0 && fcntl(ends[0], F_SETFD, 0) != 0) {
        std::perror("fcntl");
        std::abort();
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char sh[] = "/bin/sh";
    char dashC[] = "-c";
    // The shell started here ends at once, leaving the remover to init. A
    // list run in the background reads /dev/null, unless told otherwise.
    char script[] = "exec 3<&0; (cat <&3 >/dev/null; exec rm -rf -- \"$0\") & exit 0";
    std::string folderArgument = folder;
    char* const argv[] = {sh, dashC, script, folderArgument.data(), nullptr};
    pid_t starter = 0;
    const int error = posix_spawn(&starter, sh, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[0]);
    if (error != 0) {
        std::fprintf(stderr, "cannot start the scratch folder's remover: %s\n", std::strerror(error));
        std::abort();
    }
    int status = 0;
    if (waitpid(starter, &status, 0) != starter || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cannot start the scratch folder's remover\n");
        std::abort();
    }
    // The write end stays open, unused, for the life of the process.
}
#endif

}  // namespace

const std::string& fuzzScratchFolder()
{
    static const bool made = [] {
        const std::string& folder = scratchPath();
#ifdef _WIN32
        // Windows builds replay inputs only; libFuzzer's _Exit paths are not taken.
        (void)folder;
#else
        startRemover(folder);
#endif
        // On a normal exit the folder goes at once, before the process ends.
        std::atexit(removeScratchFolder);
        return true;
    }();
    (void)made;
    return scratchPath();
}

std::string writeFuzzInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzScratchFolder() + "/input.d88";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return {};
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        return {};
    }
    return path;
}
