#include "ui/toolkit/CModalController.h"

#include <algorithm>
#include <vector>

#include "ui/toolkit/CPPMessageBoxBase.h"
#include "ui/toolkit/DialogIds.h"

namespace {

// Bottom (first opened) first. Each entry is owned by the DoModal call that pushed it.
std::vector<CModalController::CModalWindowObject*>& Stack() {
    static std::vector<CModalController::CModalWindowObject*> stack;
    return stack;
}

}  // namespace

class CModalController::CFileWindowObject : public CModalWindowObject {
public:
    explicit CFileWindowObject(CFileDialog& dialog) : dialog_(dialog) {}
    int DoModal(QWidget* parent) override { return dialog_.Run(parent); }
    void EndDialog(int) override { dialog_.End(); }

private:
    CFileDialog& dialog_;
};

class CModalController::CFolderWindowObject : public CModalWindowObject {
public:
    explicit CFolderWindowObject(CFolderDialog& dialog) : dialog_(dialog) {}
    int DoModal(QWidget* parent) override { return dialog_.Run(parent); }
    void EndDialog(int) override { dialog_.End(); }

private:
    CFolderDialog& dialog_;
};

class CModalController::CFontWindowObject : public CModalWindowObject {
public:
    explicit CFontWindowObject(CFontDialog& dialog) : dialog_(dialog) {}
    int DoModal(QWidget* parent) override { return dialog_.Run(parent); }
    void EndDialog(int) override { dialog_.End(); }

private:
    CFontDialog& dialog_;
};

// Ended from outside, the box ends as if OK had been pressed, whatever the code.
class CModalController::CPPMessageBoxWindowObject : public CModalWindowObject {
public:
    explicit CPPMessageBoxWindowObject(CPPMessageBoxBase& box) : box_(box) {}
    int DoModal(QWidget*) override { return box_.Run(); }
    void EndDialog(int code) override { box_.EndFromOutside(code); }

private:
    CPPMessageBoxBase& box_;
};

int CModalController::DoModal(std::unique_ptr<CModalWindowObject> object, QWidget* parent) {
    // Owned here, so that it is freed before this call returns.
    const std::unique_ptr<CModalWindowObject> owned = std::move(object);
    if (!owned) return IDCANCEL;
    Stack().push_back(owned.get());
    const int result = owned->DoModal(parent);
    // CloseAllModalWindows may have emptied the stack already.
    auto found = std::find(Stack().begin(), Stack().end(), owned.get());
    if (found != Stack().end()) Stack().erase(found);
    return result;
}

int CModalController::DoModal(CFileDialog& dialog, QWidget* parent) {
    return DoModal(std::make_unique<CFileWindowObject>(dialog), parent);
}

int CModalController::DoModal(CFolderDialog& dialog, QWidget* parent) {
    return DoModal(std::make_unique<CFolderWindowObject>(dialog), parent);
}

int CModalController::DoModal(CFontDialog& dialog, QWidget* parent) {
    return DoModal(std::make_unique<CFontWindowObject>(dialog), parent);
}

int CModalController::DoModal(CPPMessageBoxBase& box, QWidget* parent) {
    return DoModal(std::make_unique<CPPMessageBoxWindowObject>(box), parent);
}

bool CModalController::IsModalWindowOpen() { return !Stack().empty(); }

void CModalController::CloseAllModalWindows() {
    // Ending a window only asks its modal loop to return; the loops unwind innermost first
    // once control goes back to them.
    const std::vector<CModalWindowObject*> open = Stack();
    for (auto entry = open.rbegin(); entry != open.rend(); ++entry)
        if (*entry) (*entry)->EndDialog(0);
    Stack().clear();
}
