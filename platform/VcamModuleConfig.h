#pragma once
// The configuration of the v4l2loopback module that gives the virtual camera its device:
// /etc/modprobe.d/pelzora-v4l2loopback.conf (options, with the camera's label) and
// /etc/modules-load.d/pelzora-v4l2loopback.conf (loads it at boot). The one writer of these
// files, shared by the driver program and the rename program. $PELZORA_ETC_DIR stands in
// for /etc in tests. Any thread.
#include <string>

namespace platform {

class VcamModuleConfig {
public:
    static constexpr const char* kModuleName = "v4l2loopback";
    static constexpr const char* kDefaultLabel = "Pelzora Video Source";

    VcamModuleConfig();

    // The options file; this is what the installer reports as the driver's installed file.
    const std::string& OptionsPath() const { return optionsPath_; }
    const std::string& LoadPath() const { return loadPath_; }
    bool Exists() const;

    // The label in the options file, or the default label when there is none.
    std::string ReadLabel() const;
    // Labels are what users may type for the camera's name: letters, digits, '_' and ' ',
    // 1 to 63 characters. Anything else is refused, so a label never breaks the file.
    static bool IsValidLabel(const std::string& label);
    // The module's load arguments for the label: "exclusive_caps=1" "card_label=<label>".
    static std::string CardLabelArgument(const std::string& label);

    // Writes both files safely; false when the label is invalid or a write fails.
    bool Write(const std::string& label, std::string* error = nullptr) const;
    // Removes both files; true when neither exists afterwards.
    bool Remove() const;

private:
    std::string optionsPath_;
    std::string loadPath_;
};

}  // namespace platform
