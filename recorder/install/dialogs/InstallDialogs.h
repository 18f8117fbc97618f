#pragma once
// The installer's questions as the recorder's dialogs and message boxes, with the resource
// library's texts. The user-interface thread.
#include <functional>

#include "recorder/install/InstallUi.h"

class InstallDialogs : public InstallUi {
public:
    using StringSource = std::function<std::string(int)>;
    InstallDialogs(StringSource strings, bool asRoot, std::function<void()> waitForRunningRecorder = {});

    std::string String(int id) override { return strings_(id); }
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    bool RunAgreement(const std::string& agreementPath) override;
    bool ChooseFolder(std::string& folder, bool& allUsers) override;
    void ShowError(const std::string& text, const std::string& caption) override;
    void WaitForRunningRecorder() override;

private:
    StringSource strings_;
    bool asRoot_;
    std::function<void()> waitForRunningRecorder_;
};
