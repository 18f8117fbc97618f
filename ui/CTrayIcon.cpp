#include "ui/CTrayIcon.h"

#include <QCursor>
#include <QPoint>

#include "app/LogFile.h"
#include "app/Messages.h"
#include "ui/AutostartEntry.h"
#include "ui/ProgramIcons.h"
#include "ui/toolkit/PPMessageBox.h"

namespace {

constexpr const char* kBoxCaption = "Pelzora Virtual Webcam";

struct MenuItem {
    int id;
    const char* text;
};
constexpr MenuItem kMenuItems[] = {
    {CTrayIcon::ID_POPUP_VIDEOSOURCES, "Video Sources..."},
    {CTrayIcon::ID_POPUP_BRINGTOFRONT, "Options..."},
    {CTrayIcon::ID_POPUP_SEPARATOR1, "separator"},
    {CTrayIcon::ID_POPUP_RUNONSTARTUP, "Run on startup"},
    {CTrayIcon::ID_POPUP_SEPARATOR2, "separator"},
    {CTrayIcon::ID_POPUP_ABOUT, "About..."},
    {CTrayIcon::ID_POPUP_EXIT, "Exit"},
};

}  // namespace

CTrayIcon::CTrayIcon(WindowHandle owner, std::unique_ptr<ITrayArea> area, MenuImages images, std::string program,
                     QWidget* boxOwner)
    : owner_(owner), area_(std::move(area)), images_(std::move(images)), program_(std::move(program)),
      boxOwner_(boxOwner) {
    area_->SetHandler([this](ITrayArea::Event event) { OnAreaEvent(event); });
}

CTrayIcon::~CTrayIcon() { area_->SetHandler({}); }

void CTrayIcon::SetIcon(int resource) {
    if (resource == 0) {
        area_->Hide();
    } else {
        area_->Show(LoadProgramIcon(resource), kTip);
    }
    iconId_ = resource;
}

bool CTrayIcon::ShowBalloon(const std::string& title, const std::string& text) {
    return area_->ShowMessage(QString::fromStdString(title), QString::fromStdString(text), kBalloonMilliseconds);
}

void CTrayIcon::OpenMenu() { ShowMenu(QCursor::pos()); }

void CTrayIcon::SetItemChecked(int command, bool checked) {
    if (QAction* item = menu_ ? menu_->Item(command) : nullptr) item->setChecked(checked);
}

void CTrayIcon::OnAreaEvent(ITrayArea::Event event) {
    LParam what = 0;
    switch (event) {
        case ITrayArea::Event::DoubleClick: what = WM_LBUTTONDBLCLK; break;
        case ITrayArea::Event::MenuRequested: what = WM_RBUTTONUP; break;
        case ITrayArea::Event::MessageClicked: what = NIN_BALLOONUSERCLICK; break;
    }
    sendMessage(owner_, WM_TRAY_NOTIFY, 0, what);
}

void CTrayIcon::CreateMenu() {
    TrayMenu::Images pictures;
    if (images_) {
        pictures.leftBorder = images_(0);
        pictures.checked = images_(1);
        pictures.checkedOver = images_(2);
        pictures.exit = images_(3);
        pictures.exitOver = images_(4);
    }
    menu_ = std::make_unique<TrayMenu>(pictures, ID_POPUP_EXIT);
    menu_->setObjectName("TrayMenu");
    for (const MenuItem& item : kMenuItems) menu_->AddItem(item.id, item.text);
    menu_->setDefaultAction(menu_->Item(ID_POPUP_BRINGTOFRONT));
    QAction* runOnStartup = menu_->Item(ID_POPUP_RUNONSTARTUP);
    runOnStartup->setCheckable(true);
    runOnStartup->setChecked(AutostartEntry::Exists());
    const WindowHandle owner = owner_;
    QObject::connect(menu_.get(), &QMenu::triggered, [owner](QAction* action) {
        // Checkable items toggle themselves on a click; the command decides the mark.
        if (action->isCheckable()) action->setChecked(!action->isChecked());
        postMessage(owner, WM_COMMAND, WParam(action->data().toInt()));
    });
}

void CTrayIcon::ShowMenu(const QPoint& at) {
    if (!menu_) CreateMenu();
    menu_->popup(at);
}

void CTrayIcon::ToggleRunOnStartup() {
    if (!menu_) CreateMenu();
    QAction* item = menu_->Item(ID_POPUP_RUNONSTARTUP);
    std::string error;
    if (item->isChecked()) {
        if (AutostartEntry::Remove(&error)) {
            item->setChecked(false);
            return;
        }
        g_LogFile.PrintLevel(0, "The start entry could not be removed: %s\n", error.c_str());
        ShowAppMessageBox(boxOwner_,
                          QString("Pelzora could not be kept from starting with the system:\n%1")
                              .arg(QString::fromStdString(error)),
                          kBoxCaption, MB_ICONERROR);
        return;
    }
    if (AutostartEntry::Write(program_, &error)) {
        item->setChecked(true);
        return;
    }
    g_LogFile.PrintLevel(0, "The start entry could not be written: %s\n", error.c_str());
    ShowAppMessageBox(boxOwner_,
                      QString("Pelzora could not be set to start with the system:\n%1").arg(QString::fromStdString(error)),
                      kBoxCaption, MB_ICONERROR);
}
