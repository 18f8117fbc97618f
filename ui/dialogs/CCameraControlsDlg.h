#pragma once
// The settings dialog of a camera: a row per control the device offers (a number: slider
// and spin box; on/off: check box; a choice: combo box; an action: push button). Read-only
// controls and those that depend on another one (manual exposure while the automatic one is
// on) are disabled. Every change is set on the device at once and the list read again, so
// dependent controls follow and a control shows the value the device kept; a refused value
// shows the device's reason in the dialog. "Defaults" sets every control to its default.
// Run it modally through CModalController. GUI thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/v4l2/V4l2Controls.h"
#include "ui/toolkit/Dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

class CCameraControlsDlg : public Dialog {
public:
    CCameraControlsDlg(std::unique_ptr<V4l2Controls> controls, const std::string& caption, QWidget* parent = nullptr);
    ~CCameraControlsDlg() override;

    // The widgets of one control's row; those its kind does not use are null.
    struct Row {
        V4l2Control control;
        QLabel* label = nullptr;
        QSlider* slider = nullptr;
        QSpinBox* spinBox = nullptr;
        QCheckBox* checkBox = nullptr;
        QComboBox* comboBox = nullptr;
        QPushButton* button = nullptr;
    };

    // The row of a control id; null when the device does not offer it.
    const Row* FindRow(uint32_t id) const;
    QPushButton& DefaultsButton() { return *defaults_; }
    // The device's reason for the last refusal; empty after a change it took.
    QString ErrorText() const;

    // Sets a control (fitted to its range and step) and reads every control again.
    void Change(uint32_t id, int32_t value);
    // Every control that can be set goes to its default, then the list is read again.
    void SetDefaults();

private:
    void BuildRows();
    void AddRow(const V4l2Control& control, int line);
    void Refresh();
    void ShowValue(Row& row);
    void ShowError(const std::string& text);

    std::unique_ptr<V4l2Controls> controls_;
    std::map<uint32_t, Row> rows_;
    std::vector<uint32_t> order_;
    QWidget* table_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* defaults_ = nullptr;
};
