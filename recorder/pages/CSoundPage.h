#pragma once
// The sound page: whether sound is recorded, the capture device (the resource string for
// ALSA's default, then the capture devices in the capture engine's numbering) and the
// format. Sound is recorded only when frames are played at the rate they are taken; the
// AVI-file page reaches in here to show that.
// The user-interface thread only.
#include <QWidget>

#include "recorder/settings/RecorderSettings.h"

class PageHost;
class QLabel;
class QCheckBox;
class QComboBox;

class CSoundPage : public QWidget {
public:
    CSoundPage(RecorderSettings& settings, PageHost& host, QWidget* parent = nullptr);

    // Fills the lists that are empty and selects what the settings say.
    void Refresh();
    // The record-sound box from `RecSound` and the two rates, with the information text.
    void ShowRecordSound();
    // The rate fields of the AVI-file page were typed in: the box follows whether the two
    // typed rates are equal; the information text is hidden when they are, shown (saying
    // there is no sound) otherwise.
    void RatesTyped(bool equal);
    // The record-sound box shows `RecSound` (the AVI-file page's button).
    void ShowRecordSoundSetting();

    // The rate an item of the rate list stands for.
    static int RateOfItem(int item);

private:
    void FillLists();

    RecorderSettings& settings_;
    PageHost& host_;
    QLabel* information_;
    QCheckBox* recordSound_;
    QComboBox* device_;
    QComboBox* channels_;
    QComboBox* sampleSize_;
    QComboBox* rate_;
    int deviceCount_ = 0;
};
