#include "recorder/pages/PageWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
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
QComboBox* List(QWidget* parent, int id) {
    auto* list = Named(new QComboBox(parent), id);
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return list;
}

void LimitListWidth(QComboBox* list, int characters) {
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(characters);
}

QLineEdit* NumberField(QWidget* parent, int id, int digits) {
    QLineEdit* field = Field(parent, id);
    const QFontMetrics metrics = field->fontMetrics();
    const int text = metrics.horizontalAdvance(QString(digits + 1, QLatin1Char('0')));
    field->setFixedWidth(text + 2 * metrics.horizontalAdvance(QLatin1Char(' ')) + 8);
    return field;
}

QFormLayout* CompactForm(QWidget* parent) {
    auto* form = new QFormLayout(parent);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    return form;
}

void KeepTopLeft(QWidget* widget, QLayout* inner) {
    auto* outer = new QGridLayout(widget);
    outer->addLayout(inner, 0, 0);
    outer->setColumnStretch(1, 1);
    outer->setRowStretch(1, 1);
}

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
