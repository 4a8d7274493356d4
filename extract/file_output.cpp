/*
 * Turns a run's output names into paths and writes the files one by one. write() settles a name in
 * a fixed order: kept under noClobber, refused as the input, then handed to the platform layer,
 * whose result picks the message. Failures set run_.writeFailed, whereas a kept name just returns
 * false. Once stopped_ is set, later writes return false without printing a line.
 */
#include "extract/file_output.h"

#include <cstring>

#include "extract/messages.h"
#include "kestrel/message_output.h"
#include "kestrel/quoted_name.h"
#include "platform/file_system.h"

std::string pathInFolder(const std::string& folder, const char* name)
{
    // Joining an empty folder with "/" would turn PROG into /PROG, a file in the root.
    if (folder.empty()) {
        return name;
    }
    const char last = folder.back();
    // Both "out" and "out/" give out/PROG; outside Windows a backslash is an ordinary name
    // character.
    const bool endsInSeparator = last == '/'
#ifdef _WIN32
                                 || last == '\\'
#endif
        ;
    return endsInSeparator ? folder + name : folder + "/" + name;
}

bool outputFoldersSynced()
{
    const char* folder = nullptr;
    const int error = platform::syncWrittenFolders(folder);
    if (error == 0) {
        return true;
    }
    printMessage(stderr, messages::cannotSync, messages::toolName, QuotedName{folder}.text(), std::strerror(error));
    return false;
}

void FileOutput::reportFailure(const char* path, const char* reason)
{
    printMessage(stderr, messages::cannotWrite, messages::toolName, QuotedName{path}.text(), reason);
    run_.writeFailed = true;
}

bool FileOutput::wouldKeep(const char* name) const
{
    // The set answers for names that --list has announced but not put on disk.
    return rules_.noClobber
           && (listed_.count(name) != 0 || platform::nameTaken(pathInFolder(rules_.folder, name).c_str()));
}

bool FileOutput::write(const char* name, const std::uint8_t* data, int size)
{
    if (stopped_) {
        return false;
    }
    const std::string path = pathInFolder(rules_.folder, name);
    if (wouldKeep(name)) {
        printMessage(stdout, messages::keeping, QuotedName{name}.text());
        return false;
    }
    printMessage(stdout, messages::cutting, QuotedName{name}.text());
    // Must precede the write, which could otherwise replace the D88 file still being read.
    if (platform::namesFile(path.c_str(), run_.input)) {
        reportFailure(path.c_str(), messages::isTheInput);
        return false;
    }
    const platform::FileWriteResult result =
        platform::writeFileAs(path.c_str(), data, static_cast<std::size_t>(size),
                              rules_.noClobber ? platform::ExistingName::keep : platform::ExistingName::replace);
    if (result.reason == 0 && result.kept) {
        // Taken between the look and the write: kept all the same.
        printMessage(stdout, messages::keeping, QuotedName{name}.text());
        return false;
    }
    if (result.reason == 0) {
        return true;
    }
    // Where stderr does not explain, a refused folder is reported per file below and later files
    // are still tried.
    if (result.folderRefused && explains(stderr)) {
        printMessage(stderr, messages::cannotWriteInto, messages::toolName,
                     rules_.folder.empty() ? "the current folder" : QuotedName{rules_.folder.c_str()}.text(),
                     std::strerror(result.reason));
        run_.writeFailed = true;
        stopped_ = true;
        return false;
    }
    reportFailure(path.c_str(), std::strerror(result.reason));
    return false;
}
