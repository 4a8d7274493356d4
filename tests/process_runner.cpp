/*
 * Starts a program as a child process, captures its standard output and error, and returns them
 * with its exit status. The platform-specific `spawn` points the child's streams at two files in a
 * capture folder, and `waitFor` reads those files once the child has ended. `spawnAndWait` does
 * both in one call for the `runProcess` overloads, while `StartedProcess` keeps the child and its
 * folder between the two steps so that others can run meanwhile. `runOnTerminal` has its own fork
 * and a read loop, because terminal output must be drained while the child runs.
 */
#include "tests/process_runner.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/utf16_names.h"
#include "testkit/scratch_folder.h"

namespace d88test {

namespace {

std::string slurp(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as the program wrote them; text mode on Windows would turn
    // "\r\n" into "\n". A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string utf8Name(const std::filesystem::path& path)
{
    // In C++20 `u8string` returns char8_t units, which do not convert to std::string, so they are
    // copied over one by one.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

namespace {

#ifdef _WIN32

// A UTF-8 argument as the command line carries it.
std::wstring wide(const std::string& text)
{
    std::wstring converted;
    if (!platform::utf8ToUtf16(text, converted)) {
        throw std::invalid_argument("an argument that is no UTF-8: " + text);
    }
    return converted;
}

// One argument as the C runtime's command-line parser reads it back:
// quoted when it holds a blank or a quote (or is empty), a quote escaped by
// a backslash, and backslashes doubled where a quote follows them.
std::wstring quotedArgument(const std::wstring& arg)
{
    // An empty argument must go on to be quoted, or it would vanish from the command line and
    // shift those after it.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean. For a\"b one is
        // pending at the quote, so 2*1+1 = 3 are written before it: two read back as one
        // backslash, the third escapes the quote. Before other characters they are written as
        // counted.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        quoted.push_back(c);
        backslashes = 0;
    }
    quoted.append(2 * backslashes, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// Sole owner of a Windows handle, closed on scope exit even when an exception is thrown. It cannot
// be copied, since two copies would close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle()
    {
        if (valid()) {
            CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    // Both values count as no handle: CreateFileW reports failure with INVALID_HANDLE_VALUE, other
    // calls with null.
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

private:
    HANDLE handle_;
};

Handle inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition)
{
    // The TRUE makes the handle inheritable. The child gets it only together with the inherit
    // argument that `spawn` passes to CreateProcessW.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

// This process's environment with `given` (NAME=VALUE) in place of the
// inherited settings of those names, as a block CreateProcessW takes.
std::wstring environmentBlock(const std::vector<std::string>& given)
{
    std::vector<std::wstring> settings;
    for (const std::string& setting : given) {
        settings.push_back(wide(setting));
    }
    auto nameOf = [](const std::wstring& setting) {
        // The search for '=' starts at index 1 because Windows keeps entries whose names begin
        // with one: "=C:=C:\work" gives "=C:=". Keeping the '=' in the name stops TMP from
        // matching TMPDIR.
        std::wstring name = setting.substr(0, setting.find(L'=', 1) + 1);
        // Windows environment names ignore case, so a given "PATH=x" must replace an inherited
        // "Path=y".
        CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
        return name;
    };
    std::wstring block;
    if (wchar_t* inherited = GetEnvironmentStringsW()) {
        // The inherited block is a run of null-terminated strings ended by an empty one, so each
        // step skips an entry and its terminator.
        for (const wchar_t* entry = inherited; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            const std::wstring name = nameOf(entry);
            const bool replaced = std::any_of(settings.begin(), settings.end(),
                                              [&](const std::wstring& setting) { return nameOf(setting) == name; });
            if (!replaced) {
                block.append(entry).push_back(L'\0');
            }
        }
        FreeEnvironmentStringsW(inherited);
    }
    for (const std::wstring& setting : settings) {
        block.append(setting).push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// Starts the program in `workDir`, its output going to files in `capture`;
// returns its process handle. Throws when it cannot be started.
HANDLE spawn(const std::string& program, const std::string& argv0, const std::vector<std::string>& args,
             const std::filesystem::path& workDir, const RunOptions& options, const ScratchDir& capture)
{
    if (options.unprivileged || options.fileSizeLimit > 0 || options.memoryLimit > 0 || options.umask >= 0) {
        throw std::logic_error("another user, resource limits and a umask are POSIX's; the test skips itself on Windows");
    }
    // The child always gets a readable standard input: NUL ends at once. A named file that does
    // not exist leaves an invalid handle, and the check below throws.
    const Handle in = inheritable(options.standardInput.empty() ? std::filesystem::path(L"NUL") : options.standardInput,
                                  GENERIC_READ, OPEN_EXISTING);
    const Handle out = inheritable(capture.path() / "stdout", GENERIC_WRITE, CREATE_ALWAYS);
    const Handle err = inheritable(capture.path() / "stderr", GENERIC_WRITE, CREATE_ALWAYS);
    if (!in.valid() || !out.valid() || !err.valid()) {
        throw std::runtime_error("cannot open the child's standard streams");
    }

    std::wstring commandLine = quotedArgument(wide(argv0));
    for (const std::string& arg : args) {
        commandLine += L' ' + quotedArgument(wide(arg));
    }
    std::wstring environment = environmentBlock(options.environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    // The capture file is created even when the child gets no output handle, so `waitFor` then
    // finds an empty one.
    startup.hStdOutput = options.closedStandardOutput ? nullptr : out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION child{};
    // Passed separately from the command line, so the program that runs does not depend on
    // `argv0`. The path is made absolute against the test's current directory, not `workDir`.
    const std::wstring application = std::filesystem::absolute(program).wstring();
    // Under Wine on a busy machine a start now and then fails for no reason
    // of the program's; a program that cannot start fails every time.
    constexpr int attempts = 3;
    // A start that fails three times throws; the pauses between attempts add about 400 ms to that.
    for (int attempt = 1;; ++attempt) {
        // CreateProcessW may write into the command line it is given.
        std::wstring line = commandLine;
        if (CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                           environment.data(), workDir.c_str(), &startup, &child)) {
            break;
        }
        // Read at once, before another call can overwrite the thread's last error.
        const DWORD error = GetLastError();
        if (attempt == attempts) {
            throw std::runtime_error("cannot start " + program + ": Windows error " + std::to_string(error));
        }
        Sleep(200);
    }
    // The thread handle is not needed. The process handle passes to the caller, which must hand it
    // to `waitFor` to have it closed.
    CloseHandle(child.hThread);
    return child.hProcess;
}

// Takes ownership of `child` and closes it even when it throws, so the same handle must not be
// waited for again.
ProcessResult waitFor(HANDLE child, const ScratchDir& capture)
{
    const Handle process(child);
    DWORD exitCode = 0;
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.get(), &exitCode)) {
        throw std::runtime_error("cannot wait for a child process");
    }
    // Codes above the int range come out negative, as 0xC0000005 (an access violation) does.
    return ProcessResult{static_cast<int>(exitCode), slurp(capture.path() / "stdout"), slurp(capture.path() / "stderr")};
}

// `childId` and `childOf` turn the platform's process type into an integer and back, so that the
// header needs no system types.
std::intptr_t childId(HANDLE child)
{
    return reinterpret_cast<std::intptr_t>(child);
}

HANDLE childOf(std::intptr_t id)
{
    return reinterpret_cast<HANDLE>(id);
}

#else

constexpr uid_t nobodyUid = 65534;
constexpr gid_t nobodyGid = 65534;

bool dropPrivileges()
{
    // Without root there is nothing to give up, so this counts as success.
    if (geteuid() != 0) {
        return true;
    }
    // The order matters: once the user ID has changed, the process may no longer change its
    // groups. `setuid` called as root also sets the saved ID, so root cannot be regained.
    return setgroups(0, nullptr) == 0 && setgid(nobodyGid) == 0 && setuid(nobodyUid) == 0;
}

// Starts `argv` in `workDir`, its output going to files in `capture`.
pid_t spawn(const std::string& program, const std::string& argv0, const std::vector<std::string>& args,
            const std::filesystem::path& workDir, const RunOptions& options, const ScratchDir& capture)
{
    // Paths, arguments and environment are built before `fork`. If the test has other threads, the
    // child may inherit a locked heap, so it should not allocate before `execve`.
    const std::string outPath = (capture.path() / "stdout").string();
    const std::string errPath = (capture.path() / "stderr").string();

    std::vector<std::string> argvStrings{argv0};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    // These pointers reach into `argvStrings`, which must not change from here on; `envp` depends
    // on `envStrings` in the same way.
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // A setting given replaces the inherited one of that name.
    std::vector<std::string> envStrings;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        // The name keeps its '=', so the prefix test below lets "HOME=/tmp" replace "HOME=/root"
        // while "HOMEX=1" does not.
        const std::string name = inherited.substr(0, inherited.find('=') + 1);
        const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                          [&](const std::string& given) { return given.rfind(name, 0) == 0; });
        if (!replaced) {
            envStrings.push_back(inherited);
        }
    }
    envStrings.insert(envStrings.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (std::string& entry : envStrings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    // The child leaves through `_exit`, which skips the test's exit handlers and does not flush
    // stdio buffers copied by `fork`. A failed setup or `execve` therefore shows up as status 127
    // in the result, not as an exception as on Windows.
    if (child == 0) {
        // Opened before privileges are dropped: the capture files have mode 0600 and belong to the
        // test's user, but descriptors already open stay usable. A relative input path is resolved
        // here, before `chdir`, from the test's directory.
        const int in = open(options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0
            || chdir(workDir.c_str()) != 0 || (options.unprivileged && !dropPrivileges())) {
            _exit(127);
        }
        if (options.closedStandardOutput) {
            (void)close(1);
        }
        if (options.fileSizeLimit > 0) {
            // Soft and hard limits are equal, so an unprivileged program cannot raise its own. The
            // limit also covers the files that capture its output.
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(127);
            }
        }
        if (options.memoryLimit > 0) {
            const rlimit limit{options.memoryLimit, options.memoryLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) {
                _exit(127);
            }
        }
        // Zero is a real umask that masks nothing, so only negative values mean unset.
        if (options.umask >= 0) {
            (void)umask(static_cast<mode_t>(options.umask));
        }
        // No PATH search takes place, and a relative `program` is resolved from `workDir`, the
        // current directory by now.
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

ProcessResult waitFor(pid_t child, const ScratchDir& capture)
{
    int waitStatus = 0;
    if (waitpid(child, &waitStatus, 0) != child) {
        throw std::runtime_error("waitpid failed");
    }
    // An exit with 3 gives 3; death by SIGSEGV (11) gives 139, which looks the same as a plain
    // exit with 139.
    const int status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    return ProcessResult{status, slurp(capture.path() / "stdout"), slurp(capture.path() / "stderr")};
}

std::intptr_t childId(pid_t child)
{
    return child;
}

pid_t childOf(std::intptr_t id)
{
    return static_cast<pid_t>(id);
}

#endif

ProcessResult spawnAndWait(const std::string& program, const std::string& argv0,
                           const std::vector<std::string>& args, const std::filesystem::path& workDir,
                           const RunOptions& options)
{
    // What the program prints goes to files beside, not inside, its folder.
    ScratchDir capture;
    // `capture` lives until the result has been built, and the result holds copies of the text, so
    // nothing refers to the folder afterwards.
    return waitFor(spawn(program, argv0, args, workDir, options, capture), capture);
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::string& argv0,
                         const std::vector<std::string>& args, const std::filesystem::path& workDir)
{
    return spawnAndWait(program, argv0, args, workDir, RunOptions{});
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workDir)
{
    return spawnAndWait(program, program, args, workDir, RunOptions{});
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workDir, const RunOptions& options)
{
    return spawnAndWait(program, program, args, workDir, options);
}

#ifdef _WIN32

ProcessResult runOnTerminal(const std::string&, const std::vector<std::string>&, const std::filesystem::path&,
                            TerminalStreams, const std::vector<std::string>&)
{
    throw std::logic_error("pseudo-terminals are POSIX's; the test skips itself on Windows");
}

#else

ProcessResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& workDir, TerminalStreams terminal,
                            const std::vector<std::string>& environment)
{
    ScratchDir capture;
    const std::string filePath = (capture.path() / "file").string();
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test itself.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
        throw std::runtime_error("no pseudo-terminal");
    }
    // Copied because `ptsname` returns a static buffer that a later call may overwrite.
    const std::string slavePath = ptsname(master);
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        const std::string name = inherited.substr(0, inherited.find('=') + 1);
        const bool replaced = std::any_of(environment.begin(), environment.end(),
                                          [&](const std::string& given) { return given.rfind(name, 0) == 0; });
        // The locale is the test's to give: none is inherited.
        const bool locale = name == "LANG=" || name.rfind("LC_", 0) == 0;
        if (!replaced && !locale) {
            envStrings.push_back(inherited);
        }
    }
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& entry : envStrings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        (void)close(master);
        // A new session has no controlling terminal, so on Linux the slave opened next becomes the
        // child's, as for a program started from a real terminal.
        if (setsid() < 0) {
            _exit(127);
        }
        const int slave = open(slavePath.c_str(), O_RDWR);
        const int file = open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        termios settings{};
        if (slave < 0 || file < 0 || in < 0 || tcgetattr(slave, &settings) != 0) {
            _exit(127);
        }
        // Output processing would turn "\n" into "\r\n". It is switched off before `execve`, so it
        // already holds for the program's first byte.
        settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        // With `error`, output goes to the file and errors to the terminal; with `output` it is
        // the reverse; with `both`, each goes to the terminal and the file stays empty.
        const int out = terminal == TerminalStreams::error ? file : slave;
        const int err = terminal == TerminalStreams::output ? file : slave;
        if (tcsetattr(slave, TCSANOW, &settings) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0
            || chdir(workDir.c_str()) != 0) {
            _exit(127);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // Read until the terminal's last writer has gone (EIO on Linux).
    std::string onTerminal;
    char chunk[4096];
    // Draining comes before `waitpid`: a terminal buffers little, so a child with much to print
    // would block while the test waited for its end. The test itself holds no slave descriptor,
    // which would keep the loop from ending.
    for (;;) {
        const ssize_t got = read(master, chunk, sizeof chunk);
        if (got > 0) {
            onTerminal.append(chunk, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    (void)close(master);
    int waitStatus = 0;
    if (waitpid(child, &waitStatus, 0) != child) {
        throw std::runtime_error("waitpid failed");
    }
    const int status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    const std::string inFile = slurp(filePath);
    // Puts each text back in the field of the stream it came from, since the terminal carried the
    // errors here.
    if (terminal == TerminalStreams::error) {
        return ProcessResult{status, inFile, onTerminal};
    }
    return ProcessResult{status, onTerminal, terminal == TerminalStreams::output ? inFile : ""};
}

#endif

// `capture_` is declared before `child_` and so exists when `spawn` needs it. Swapping the two
// members would hand `spawn` an unconstructed folder.
StartedProcess::StartedProcess(const std::string& program, const std::vector<std::string>& args,
                               const std::filesystem::path& workDir, const RunOptions& options)
    : child_(childId(spawn(program, program, args, workDir, options, capture_)))
{
}

StartedProcess::~StartedProcess()
{
    // False after `wait`, which has already collected the child. A failed wait is swallowed
    // because an exception leaving a destructor would end the whole test program.
    if (child_ != noChild) {
        // Waits, so that the capture folder is not taken from under the child.
        try {
            (void)waitFor(childOf(child_), capture_);
        } catch (const std::exception&) {
        }
    }
}

// Call it once at most: it gives up the child, and `waitpid` would take the -1 left behind to mean
// any child of the test.
ProcessResult StartedProcess::wait()
{
    const std::intptr_t child = child_;
    // Cleared before waiting, so that if `waitFor` throws, the destructor does not wait again for
    // a child already collected or a handle already closed.
    child_ = noChild;
    return waitFor(childOf(child), capture_);
}

}  // namespace d88test
