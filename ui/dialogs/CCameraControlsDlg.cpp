#include "ui/dialogs/CCameraControlsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/toolkit/DropDownList.h"

namespace {

constexpr int kLabelColumn = 0;
constexpr int kControlColumn = 1;
constexpr int kValueColumn = 2;

bool CanSet(const V4l2Control& control) {
    return !control.readOnly && control.type != V4l2Control::Type::Button &&
           control.type != V4l2Control::Type::Integer64 && control.type != V4l2Control::Type::Other;
}

}  // namespace

CCameraControlsDlg::CCameraControlsDlg(std::unique_ptr<V4l2Controls> controls, const std::string& caption,
                                       QWidget* parent)
    : Dialog(parent), controls_(std::move(controls)) {
    setWindowTitle(QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    table_ = new QWidget(scroll);
    scroll->setWidget(table_);
    layout->addWidget(scroll);
    error_ = new QLabel(this);
    error_->setWordWrap(true);
    error_->setStyleSheet("color: #B00020");
    error_->hide();
    layout->addWidget(error_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    defaults_ = buttons->addButton("Defaults", QDialogButtonBox::ResetRole);
    connect(defaults_, &QPushButton::clicked, this, [this] { SetDefaults(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { EndDialog(IDCANCEL); });
    layout->addWidget(buttons);
    BuildRows();
    resize(520, 440);
}

CCameraControlsDlg::~CCameraControlsDlg() = default;

const CCameraControlsDlg::Row* CCameraControlsDlg::FindRow(uint32_t id) const {
    auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : &found->second;
}

QString CCameraControlsDlg::ErrorText() const { return error_->isHidden() ? QString() : error_->text(); }

void CCameraControlsDlg::BuildRows() {
    auto* grid = new QGridLayout(table_);
    grid->setColumnStretch(kControlColumn, 1);
    int line = 0;
    for (const V4l2Control& control : controls_->List()) AddRow(control, line++);
    grid->setRowStretch(line, 1);
}

void CCameraControlsDlg::AddRow(const V4l2Control& control, int line) {
    auto* grid = static_cast<QGridLayout*>(table_->layout());
    Row row;
    row.control = control;
    row.label = new QLabel(QString::fromStdString(control.name), table_);
    grid->addWidget(row.label, line, kLabelColumn);
    const uint32_t id = control.id;
    switch (control.type) {
    case V4l2Control::Type::Integer:
        row.slider = new QSlider(Qt::Horizontal, table_);
        row.slider->setRange(control.minimum, control.maximum);
        row.slider->setSingleStep(control.step);
        row.slider->setPageStep(control.step * 10);
        row.spinBox = new QSpinBox(table_);
        row.spinBox->setRange(control.minimum, control.maximum);
        row.spinBox->setSingleStep(control.step);
        // The spin box sets its value once typing ends, not at every digit.
        row.spinBox->setKeyboardTracking(false);
        grid->addWidget(row.slider, line, kControlColumn);
        grid->addWidget(row.spinBox, line, kValueColumn);
        connect(row.slider, &QSlider::valueChanged, this, [this, id](int value) { Change(id, value); });
        connect(row.spinBox, &QSpinBox::valueChanged, this, [this, id](int value) { Change(id, value); });
        break;
    case V4l2Control::Type::Boolean:
        row.checkBox = new QCheckBox(table_);
        grid->addWidget(row.checkBox, line, kControlColumn);
        connect(row.checkBox, &QCheckBox::toggled, this, [this, id](bool on) { Change(id, on ? 1 : 0); });
        break;
    case V4l2Control::Type::Menu:
    case V4l2Control::Type::IntegerMenu:
        row.comboBox = new DropDownList(table_);
        for (const auto& [value, label] : control.menu) row.comboBox->addItem(QString::fromStdString(label), value);
        grid->addWidget(row.comboBox, line, kControlColumn);
        connect(row.comboBox, &QComboBox::activated, this, [this, id](int index) {
            const Row* current = FindRow(id);
            if (current) Change(id, current->comboBox->itemData(index).toInt());
        });
        break;
    case V4l2Control::Type::Button:
        row.button = new QPushButton(QString::fromStdString(control.name), table_);
        grid->addWidget(row.button, line, kControlColumn);
        connect(row.button, &QPushButton::clicked, this, [this, id] { Change(id, 1); });
        break;
    case V4l2Control::Type::Integer64:
    case V4l2Control::Type::Other: break;
    }
    auto [placed, added] = rows_.emplace(id, row);
    order_.push_back(id);
    ShowValue(placed->second);
}

void CCameraControlsDlg::Change(uint32_t id, int32_t value) {
    auto found = rows_.find(id);
    if (found == rows_.end()) return;
    if (controls_->Set(found->second.control, value))
        ShowError("");
    else
        ShowError(controls_->Error());
    Refresh();
}

void CCameraControlsDlg::SetDefaults() {
    std::string failures;
    for (uint32_t id : order_) {
        const V4l2Control& control = rows_.at(id).control;
        if (!CanSet(control) || control.inactive) continue;
        if (!controls_->Set(control, control.defaultValue)) failures += (failures.empty() ? "" : "\n") + controls_->Error();
        // Setting an automatic control may make others settable: read the flags again.
        for (const V4l2Control& fresh : controls_->List())
            if (auto row = rows_.find(fresh.id); row != rows_.end()) row->second.control = fresh;
    }
    ShowError(failures);
    Refresh();
}

void CCameraControlsDlg::Refresh() {
    for (const V4l2Control& fresh : controls_->List()) {
        auto found = rows_.find(fresh.id);
        if (found == rows_.end()) continue;
        found->second.control = fresh;
        ShowValue(found->second);
    }
}

void CCameraControlsDlg::ShowValue(Row& row) {
    const V4l2Control& control = row.control;
    const bool usable = !control.readOnly && !control.inactive && control.type != V4l2Control::Type::Integer64 &&
                        control.type != V4l2Control::Type::Other;
    for (QWidget* widget : std::initializer_list<QWidget*>{row.label, row.slider, row.spinBox, row.checkBox,
                                                           row.comboBox, row.button}) {
        if (!widget) continue;
        const QSignalBlocker quiet(widget);
        widget->setEnabled(usable || widget == row.label);
    }
    if (row.slider) {
        const QSignalBlocker quietSlider(row.slider);
        const QSignalBlocker quietSpin(row.spinBox);
        row.slider->setValue(control.value);
        row.spinBox->setValue(control.value);
    }
    if (row.checkBox) {
        const QSignalBlocker quiet(row.checkBox);
        row.checkBox->setChecked(control.value != 0);
    }
    if (row.comboBox) {
        const QSignalBlocker quiet(row.comboBox);
        row.comboBox->setCurrentIndex(row.comboBox->findData(control.value));
    }
}

void CCameraControlsDlg::ShowError(const std::string& text) {
    error_->setText(QString::fromStdString(text));
    error_->setVisible(!text.empty());
}
