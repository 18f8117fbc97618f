#pragma once
// The folder chooser of the installation: the folder in edit 1088, the choices 1116 (for
// this user, chosen at the start) and 1117 (for all users: only as root), OK and Cancel. OK
// makes the folder and writes a probe file in it; when either fails it shows string 163 or
// 164 with the folder and stays open. Control object names are their numbers. The
// user-interface thread.
#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;
class QRadioButton;

class CInstallFolderDlg : public QDialog {
public:
    using StringSource = std::function<std::string(int)>;
    CInstallFolderDlg(const std::string& folder, bool asRoot, StringSource strings, QWidget* parent = nullptr);

    std::string folder() const { return folder_; }
    bool allUsers() const { return allUsers_; }

    void accept() override;

private:
    StringSource strings_;
    QLineEdit* edit_ = nullptr;
    QRadioButton* allUsersChoice_ = nullptr;
    std::string folder_;
    bool allUsers_ = false;
};
