#pragma once
// The message box's window: a dialog with its own buttons, "Do not show again" check box and
// label, sized to its texts (CPPMessageBoxLayout), painted over a cached background of the
// record's area effects and separators, with the header, message and more texts drawn by
// three markup drawers. It runs the countdown, the More button, Help and Report, and
// remembers the answer when the check box is ticked (PPMessageBoxMemory).
//
// Built from a record by PPMessageBoxIndirect and run once through CModalController. The
// operations are public so that tests can drive the box without its modal loop: Initialise
// is what Run does before it shows the window, CountdownTick what the 1000 ms timer does.
// GUI thread only.
#include <memory>
#include <vector>

#include <QFont>
#include <QImage>
#include <QTimer>

#include "platform/paint/LogFont.h"
#include "ui/toolkit/CPPHtmlDrawer.h"
#include "ui/toolkit/CPPMessageBoxBase.h"
#include "ui/toolkit/CPPMessageBoxLayout.h"
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/Icon.h"
#include "ui/toolkit/PPMessageBoxParams.h"

class QCheckBox;
class QLabel;
class QPushButton;

class CPPMessageBoxTemplate : public Dialog, public CPPMessageBoxBase {
public:
    // The message a drawer sends when its hot link changes.
    static constexpr MessageId kRepaintMessage = 0x8064;
    // The drawer's key of the user icon (system icons use their IDI_* numbers).
    static constexpr int64_t kUserIconKey = 0x10000;

    struct Button {
        int id = 0;
        QPushButton* window = nullptr;  // a child of the box
    };

    explicit CPPMessageBoxTemplate(const PPMessageBoxParams& params);
    ~CPPMessageBoxTemplate() override;

    int Run() override;
    // Ends the box as if OK had been pressed, whatever the code.
    void EndFromOutside(int code) override;

    // Builds the controls, sizes, centres and captions the window, starts the countdown.
    void Initialise();
    void CountdownTick();
    // A command of the box: a button's identifier, IDCANCEL from Escape and the close command.
    void Command(int id);

    const std::vector<Button>& Buttons() const { return buttons_; }
    QPushButton* ButtonById(int id) const;
    QCheckBox* CheckBox() const { return checkBox_; }
    QLabel* Label() const { return label_; }
    const CPPMessageBoxLayout::Measured& Measured() const { return measured_; }
    int DefaultIndex() const { return defaultIndex_; }
    int SecondsLeft() const { return secondsLeft_; }
    // Whether a person ended the box (a button, a key, the close command), rather than its
    // countdown or EndFromOutside; false while it runs.
    bool EndedByPerson() const { return endedByPerson_; }
    bool TimerRunning() const { return timer_.isActive(); }
    bool CloseRefused() const { return closeOff_; }
    bool EscapeAllowed() const { return escapeAllowed_; }
    bool MoreOpen() const { return moreOpen_; }
    bool HasIcon() const { return !icon_.IsNull(); }
    const QImage& Background() const { return background_; }
    const QString& MessageMarkup() const { return messageMarkup_; }
    CPPHtmlDrawer& MessageDrawer() { return message_; }

    void reject() override { Command(IDCANCEL); }
    void accept() override {}

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void LoadIcon();
    CPPMessageBoxLayout::Input LayoutInput() const;
    // The box width that shows the whole title in the window manager's title bar.
    int TitleBarWidth() const;
    void BuildControls();
    void CreateButton(int id, const QString& text, const Rect& place);
    void CreateCheckBox(const CPPMessageBoxLayout::Placement& placement);
    void SetCloseAllowed(bool allowed);
    void CentreWindow();
    void ToggleMore();
    void OpenHelp() const;
    void EndBox(int id);
    // A command that no person gave: the countdown's, or one from outside.
    void UnattendedCommand(int id);
    QPushButton* DefaultButton() const;
    void ShowCountOnDefault(int seconds);
    void RestoreAfterDisableTime();
    // painting
    int FullHeight() const { return measured_.client.cy + measured_.more; }
    void PaintBackground();
    void PaintArea(Dc& dc, const PPMessageBoxArea& area, const Rect& band);
    void PaintSeparator(Dc& dc, const PPMessageBoxArea& area, const QString& text, const Rect& band, int y);
    void PaintTexts(Dc& dc);
    std::vector<CPPHtmlDrawer*> DrawersWithBands();

    PPMessageBoxParams params_;
    QFont font_;
    LogFont logFont_;  // font_ as selected into contexts; font_ never changes
    Icon icon_;
    int64_t iconKey_ = 0;
    QString caption_;
    QString captionFormat_;
    QString messageMarkup_;
    QString headerMarkup_;
    QString moreMarkup_;
    QString moreText_;
    QString lessText_;
    QString defaultText_;
    std::vector<Button> buttons_;
    QCheckBox* checkBox_ = nullptr;
    QLabel* label_ = nullptr;
    CPPMessageBoxLayout::Measured measured_;
    int defaultIndex_ = -1;
    bool escapeAllowed_ = false;
    bool closeOff_ = false;
    bool moreOpen_ = false;
    int secondsLeft_ = 0;
    bool unattended_ = false;  // set while the countdown or EndFromOutside issues a command
    bool endedByPerson_ = false;
    QTimer timer_;
    CPPHtmlDrawer header_;
    CPPHtmlDrawer message_;
    CPPHtmlDrawer more_;
    QImage background_;
};
