/*
 * Rebuilds the arguments as UTF-8 in static storage, so the returned pointers outlive the call; a
 * second successful call would rebuild that storage and invalidate them.
 */
#include "platform/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf16_names.h"

namespace platform {

char** commandLineArguments(int& argc, char** argv)
{
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        // Nothing better to be had: the C runtime's arguments, in the
        // system's code page.
        return argv;
    }
    texts.clear();
    for (int i = 0; i < count; ++i) {
        texts.push_back(utf16ToUtf8(std::wstring_view(wide[i])));
    }
    LocalFree(wide);
    pointers.clear();
    // Pointers are taken only once texts is complete: a growing vector may move its strings and
    // leave earlier pointers dangling.
    std::transform(texts.begin(), texts.end(), std::back_inserter(pointers),
                   [](std::string& text) { return text.data(); });
    pointers.push_back(nullptr);
    argc = count;
    return pointers.data();
}

}  // namespace platform
