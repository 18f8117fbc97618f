#include "platform/VcamModuleConfig.h"

#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"

namespace platform {
namespace {

std::string EtcFolder() {
    const char* override = std::getenv("PELZORA_ETC_DIR");
    return (override && *override) ? override : "/etc";
}

}  // namespace

VcamModuleConfig::VcamModuleConfig()
    : optionsPath_(EtcFolder() + "/modprobe.d/pelzora-v4l2loopback.conf"),
      loadPath_(EtcFolder() + "/modules-load.d/pelzora-v4l2loopback.conf") {}

bool VcamModuleConfig::Exists() const { return ::access(optionsPath_.c_str(), F_OK) == 0; }

std::string VcamModuleConfig::ReadLabel() const {
    std::string contents;
    if (!ReadWholeFile(optionsPath_, contents, 64 * 1024)) return kDefaultLabel;
    static const std::regex labelPattern("card_label=\"([^\"]*)\"");
    std::smatch match;
    if (std::regex_search(contents, match, labelPattern) && IsValidLabel(match[1].str())) return match[1].str();
    return kDefaultLabel;
}

bool VcamModuleConfig::IsValidLabel(const std::string& label) {
    if (label.empty() || label.size() > 63) return false;
    for (char c : label) {
        bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                       c == ' ';
        if (!allowed) return false;
    }
    return true;
}

std::string VcamModuleConfig::CardLabelArgument(const std::string& label) { return "card_label=" + label; }

bool VcamModuleConfig::Write(const std::string& label, std::string* error) const {
    if (!IsValidLabel(label)) {
        if (error) *error = "invalid camera name: " + label;
        return false;
    }
    CreateFolders(optionsPath_.substr(0, optionsPath_.rfind('/')));
    CreateFolders(loadPath_.substr(0, loadPath_.rfind('/')));
    std::string options = "# Written by the Pelzora installer: the virtual camera's device.\n"
                          "options v4l2loopback exclusive_caps=1 card_label=\"" + label + "\"\n";
    return WriteFileSafely(optionsPath_, options, error) &&
           WriteFileSafely(loadPath_, std::string(kModuleName) + "\n", error);
}

bool VcamModuleConfig::Remove() const {
    ::unlink(optionsPath_.c_str());
    ::unlink(loadPath_.c_str());
    return ::access(optionsPath_.c_str(), F_OK) != 0 && ::access(loadPath_.c_str(), F_OK) != 0;
}

}  // namespace platform
