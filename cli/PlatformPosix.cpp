#include "Platform.h"

#include <unistd.h>

#include <clocale>

namespace korvel::cli {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void PrepareProcess() {
    // Base names are cut by the user's multibyte encoding, as in the window.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

bool WriteText(std::FILE* stream, const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written;
}

} // namespace korvel::cli
