#include "ui/panes/PaneButton.h"

#include "app/Messages.h"
#include "ui/toolkit/CCustomButton.h"

namespace {

constexpr unsigned kCheckBoxStyle = 0x2;

}  // namespace

CCustomButton* MakePaneButton(Window& pane, const PaneButton& spec) {
    auto* button = new CCustomButton(&pane);
    if (spec.check) button->SetButtonStyle(kCheckBoxStyle);
    button->LoadSkin(spec.skin);
    button->SetToolTipText(spec.toolTip);
    button->SetWindowText(QString::fromUtf8(spec.text));
    button->setGeometry(spec.place);
    const int id = spec.id;
    QObject::connect(button, &CCustomButton::clicked, &pane,
                     [&pane, id] { pane.SendMessage(WM_COMMAND, static_cast<WParam>(id)); });
    return button;
}
