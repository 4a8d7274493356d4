#include "tests/process_runner.h"

#include <fcntl.h>
#include <grp.h>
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

ProcessResult spawnAndWait(const std::string& program, const std::string& argv0,
                           const std::vector<std::string>& args, const std::filesystem::path& workDir,
                           RunAs runAs)
{
    // What the program prints goes to files beside, not inside, its folder.
    ScratchDir capture;
    const std::string outPath = (capture.path() / "stdout").string();
    const std::string errPath = (capture.path() / "stderr").string();

    std::vector<std::string> argvStrings{argv0};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0
            || chdir(workDir.c_str()) != 0 || (runAs.unprivileged && !dropPrivileges())) {
            _exit(127);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int waitStatus = 0;
    if (waitpid(child, &waitStatus, 0) != child) {
        throw std::runtime_error("waitpid failed");
    }
    const int status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    return ProcessResult{status, slurp(outPath), slurp(errPath)};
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
    return spawnAndWait(program, argv0, args, workDir, RunAs{});
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workDir)
{
    return spawnAndWait(program, program, args, workDir, RunAs{});
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workDir, RunAs runAs)
{
    return spawnAndWait(program, program, args, workDir, runAs);
}

}  // namespace d88test
