#include "tests/process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace d88test {

namespace {

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ScratchDir::ScratchDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "kestrel-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder");
    }
    path_ = templ;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // Tests may leave folders without write permission behind.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

constexpr uid_t nobodyUid = 65534;
constexpr gid_t nobodyGid = 65534;

bool dropPrivileges()
{
    if (geteuid() != 0) {
        return true;
    }
    return setgroups(0, nullptr) == 0 && setgid(nobodyGid) == 0 && setuid(nobodyUid) == 0;
}

// Starts `argv` in `workDir`, its output going to files in `capture`.
pid_t spawn(const std::string& program, const std::string& argv0, const std::vector<std::string>& args,
            const std::filesystem::path& workDir, const RunOptions& options, const ScratchDir& capture)
{
    const std::string outPath = (capture.path() / "stdout").string();
    const std::string errPath = (capture.path() / "stderr").string();

    std::vector<std::string> argvStrings{argv0};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // A setting given replaces the inherited one of that name.
    std::vector<std::string> envStrings;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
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
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0
            || chdir(workDir.c_str()) != 0 || (options.unprivileged && !dropPrivileges())) {
            _exit(127);
        }
        if (options.fileSizeLimit > 0) {
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(127);
            }
        }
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
    const int status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    return ProcessResult{status, slurp(capture.path() / "stdout"), slurp(capture.path() / "stderr")};
}

ProcessResult spawnAndWait(const std::string& program, const std::string& argv0,
                           const std::vector<std::string>& args, const std::filesystem::path& workDir,
                           const RunOptions& options)
{
    // What the program prints goes to files beside, not inside, its folder.
    ScratchDir capture;
    return waitFor(spawn(program, argv0, args, workDir, options, capture), capture);
}

}  // namespace

D88File::D88File(const std::vector<std::uint8_t>& bytes) : path_((dir_.path() / "disks.d88").string())
{
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path_);
    }
}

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

StartedProcess::StartedProcess(const std::string& program, const std::vector<std::string>& args,
                               const std::filesystem::path& workDir, const RunOptions& options)
    : pid_(spawn(program, program, args, workDir, options, capture_))
{
}

StartedProcess::~StartedProcess()
{
    if (pid_ > 0) {
        int ignored = 0;
        (void)waitpid(pid_, &ignored, 0);
    }
}

ProcessResult StartedProcess::wait()
{
    const pid_t child = pid_;
    pid_ = -1;
    return waitFor(child, capture_);
}

}  // namespace d88test
