#include "ui/toolkit/PPMessageBox.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/CPPMessageBoxTemplate.h"
#include "ui/toolkit/PPMessageBoxMemory.h"

namespace {

std::function<void(unsigned)>& Beep() {
    static std::function<void(unsigned)> beep;
    return beep;
}

QHash<QString, QIcon>& UserIcons() {
    static QHash<QString, QIcon> icons;
    return icons;
}

QString OwnerTitle(const QWidget* owner) { return owner ? owner->windowTitle().left(260) : QString(); }

}  // namespace

int ShowAppMessageBox(QWidget* owner, const PPMessageBoxText& text, const PPMessageBoxText& caption, unsigned style,
                      const PPMessageBoxParams* params, int suppress) {
    if (suppress && CModalController::IsModalWindowOpen()) return 0;
    return PPMessageBox(owner, text, caption, style, params);
}

int PPMessageBox(QWidget* owner, const PPMessageBoxText& text, const PPMessageBoxText& caption, unsigned style,
                 const PPMessageBoxParams* params) {
    PPMessageBoxParams record = params ? *params : PPMessageBoxParams();
    record.owner = owner;
    record.messageText = text;
    record.caption = caption;
    record.style = style;
    return PPMessageBoxIndirect(record);
}

int PPMessageBoxIndirect(const PPMessageBoxParams& params) {
    bool endedByPerson = false;
    return PPMessageBoxIndirect(params, &endedByPerson);
}

int PPMessageBoxIndirect(const PPMessageBoxParams& params, bool* endedByPerson) {
    *endedByPerson = false;
    PPMessageBoxParams record = params;
    if (!record.owner) record.owner = QApplication::activeWindow();
    if (record.caption.IsEmpty()) {
        record.caption = OwnerTitle(record.owner);
        if (record.caption.IsEmpty()) record.caption = "Error";
    }
    if ((record.style & PPMB_DONOTASKAGAIN) && !record.doNotAskKey.isEmpty()) {
        if (const unsigned answer = PPMessageBoxMemory::Read(record.doNotAskKey, record.doNotAskNumber))
            return int(answer);
    }
    if (!(record.style & PPMB_NOSOUND)) PlayMessageBeep(record.style & 0xF0);
    CPPMessageBoxTemplate box(record);
    const int result = CModalController::DoModal(static_cast<CPPMessageBoxBase&>(box), record.owner);
    *endedByPerson = box.EndedByPerson();
    return result;
}

void PlayMessageBeep(unsigned iconBits) {
    if (Beep()) Beep()(iconBits);
    else QApplication::beep();
}

void RegisterUserIcon(const QString& key, const QIcon& icon) { UserIcons().insert(key, icon); }

QIcon UserIcon(const QString& key) { return UserIcons().value(key); }

void ppmessagebox::testing::SetBeep(std::function<void(unsigned)> beep) { Beep() = std::move(beep); }
