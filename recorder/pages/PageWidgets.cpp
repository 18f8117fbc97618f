#include "recorder/pages/PageWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace pagewidgets {

QLineEdit* Field(QWidget* parent, int id) { return Named(new QLineEdit(parent), id); }
QCheckBox* Check(QWidget* parent, int id, const QString& text) { return Named(new QCheckBox(text, parent), id); }
QPushButton* Button(QWidget* parent, int id, const QString& text) {
    auto* button = Named(new QPushButton(text, parent), id);
    button->setAutoDefault(false);
    return button;
}
QComboBox* List(QWidget* parent, int id) { return Named(new QComboBox(parent), id); }

std::optional<int> ParseInt(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<double> ParseReal(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

QString RealText(double value) { return QString::number(value, 'g', 15); }

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace pagewidgets
