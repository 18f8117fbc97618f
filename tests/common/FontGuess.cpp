#include "tests/common/FontGuess.h"

#include <sstream>

namespace testsupport {
namespace {

std::string WriteConfiguration(const std::string& folder) {
    std::string rules;
    for (const char* face : {"Tahoma", "Verdana"}) {
        rules += std::string("  <match target=\"pattern\">\n") + "    <test qual=\"first\" name=\"family\"><string>" +
                 face + "</string></test>\n" +
                 "    <edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>" +
                 SerifFontGuess::kGuessedFamily + "</string></edit>\n  </match>\n";
    }
    const std::string path = folder + "/fonts.conf";
    WriteFile(path, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                    "<fontconfig>\n  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n" +
                        rules + "</fontconfig>\n");
    return path;
}

}  // namespace

SerifFontGuess::SerifFontGuess(const std::string& folder)
    : path_(WriteConfiguration(folder)),
      configuration_("FONTCONFIG_FILE", path_),
      logging_("QT_LOGGING_RULES", "qt.text.font.match.debug=true") {}

// Qt writes each request as a line "    family: <name> [<foundry>], script: <n>".
std::set<std::string> RequestedFontFamilies(const std::string& errorOutput) {
    std::set<std::string> families;
    std::istringstream lines(errorOutput);
    std::string line;
    const std::string mark = "family: ";
    while (std::getline(lines, line)) {
        const size_t at = line.find(mark);
        const size_t end = line.find(" [", at);
        if (at == std::string::npos || end == std::string::npos) continue;
        families.insert(line.substr(at + mark.size(), end - at - mark.size()));
    }
    return families;
}

}  // namespace testsupport
