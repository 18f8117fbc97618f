#pragma once
// The AVI-file page: the output file and its numbering, frame and playback rates, the
// compressor with its quality, key frames and configuration, how often the screen is read,
// and the 24-bit limit. Fields are stored when they are left; a value outside its range (a
// rate at or below 0, above 1000 or not a number, a quality outside 0 to 100, a screen-read
// interval outside 1 to 100) is refused with a message and the setting kept. It reaches into
// the sound page, which shows whether sound can be recorded at the rates.
// The user-interface thread only.
#include <QPointer>
#include <QWidget>

#include <string>

#include "recorder/settings/RecorderSettings.h"
#include "recorder/pages/CompressorList.h"

class PageHost;
class CSoundPage;
#include "recorder/pages/CompressorConfigDialog.h"
class QLineEdit;
class QCheckBox;
class QComboBox;
class QPushButton;

class CMyPropertyPage3 : public QWidget {
public:
    CMyPropertyPage3(RecorderSettings& settings, PageHost& host, QWidget* parent = nullptr);
    ~CMyPropertyPage3() override;

    void setSoundPage(CSoundPage* page) { soundPage_ = page; }
    // Shows the settings again; fills the compressor list when it is empty.
    void Refresh();
    // Empties the compressor list, so the next refresh builds it for the current format.
    void ClearCompressors();
    // The automation's ListCompressor: entry `index` as code, "*" and text; empty past the
    // end, below 0 and for the entry with code 0.
    std::string ListCompressor(int index) const;
    // Whether the Configure button is enabled.
    bool CanConfigure() const;
    // Opens the configuration dialog of the chosen compressor without waiting for it, owned
    // by X window `ownerWindow` (0: the main dialog; an id that names no window: no owner).
    // False when the compressor offers no configuration.
    bool Configure(unsigned long ownerWindow = 0);
    // The remembered configuration: the code it belongs to and its options text.
    uint32_t configuredCode() const { return configuredCode_; }
    const std::string& configuredState() const { return configuredState_; }
    CompressorConfigDialog* configureDialog() const { return configureDialog_; }

private:
    bool TakeFields();
    void RatesTyped();
    void ShowConfigureState();
    void Browse();
    void OpenFolder();

    RecorderSettings& settings_;
    PageHost& host_;
    CSoundPage* soundPage_ = nullptr;
    QLineEdit* fileName_;
    QCheckBox* increment_;
    QLineEdit* fps_;
    QLineEdit* fpsPlay_;
    QLineEdit* quality_;
    QLineEdit* keyFrames_;
    QLineEdit* cursFrame_;
    QComboBox* compressor_;
    QPushButton* configure_;
    QCheckBox* maxBpp_;
    std::vector<CompressorEntry> entries_;
    uint32_t configuredCode_ = 0;
    std::string configuredState_;
    QPointer<CompressorConfigDialog> configureDialog_;
};
