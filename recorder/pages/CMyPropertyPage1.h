#pragma once
// The hot-key page: the four global hot keys as buttons captioned with their descriptions
// (a click opens the hot-key dialog), the modifiers that invert panning while held, and the
// panning switch. A key another of the four holds is refused with a message naming that
// action, and the setting kept. The global hot keys are unregistered while the dialog runs and registered
// again however it ends.
// The user-interface thread only.
#include <QWidget>

#include "recorder/settings/RecorderSettings.h"

class PageHost;
class QCheckBox;
class QPushButton;

class CMyPropertyPage1 : public QWidget {
public:
    CMyPropertyPage1(RecorderSettings& settings, PageHost& host, QWidget* parent = nullptr);

    // A hot-key button: its id, its dialog's title string and its three settings.
    struct HotKey {
        int button;
        int titleString;
        std::atomic<int32_t> RecorderSettings::* key;
        std::atomic<int32_t> RecorderSettings::* mod;
        std::string RecorderSettings::* description;
    };

    void Refresh();
    // The panning switch follows `Pan Locked` (hot key 4).
    void ShowPanLocked();

private:
    // The action of hot key `index` (0 to 3), as its row names it.
    static QString ActionName(int index);
    // Hot key `action` (0 to 3): its dialog, then the key unless another action holds it.
    void ChangeHotKey(int action);
    void PanBoxClicked(QCheckBox* box, int bit);

    RecorderSettings& settings_;
    PageHost& host_;
    QPushButton* buttons_[4];
    QCheckBox* shift_;
    QCheckBox* control_;
    QCheckBox* alt_;
    QCheckBox* panLocked_;
};
