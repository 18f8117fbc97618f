#pragma once
// What the self-installer asks of its user and its resource texts: the recorder's dialogs
// and message boxes in the program, a script of answers in the tests. The user-interface
// thread.
#include <string>

class InstallUi {
public:
    virtual ~InstallUi() = default;
    // Resource string `id` of the resource library.
    virtual std::string String(int id) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // The agreement dialog over the text of `agreementPath`; true for OK.
    virtual bool RunAgreement(const std::string& agreementPath) = 0;
    // The folder chooser, starting at `folder`; true for OK with the folder and the
    // all-users choice set.
    virtual bool ChooseFolder(std::string& folder, bool& allUsers) = 0;
    virtual void ShowError(const std::string& text, const std::string& caption) = 0;
    // Waits (bounded) until no recorder runs any more.
    virtual void WaitForRunningRecorder() {}
};
