#pragma once
// Small helpers the settings pages share: controls named by their id (the object name is
// the id's number, so the main dialog, the automation service and tests find them), number
// fields and their texts. The user-interface thread only.
#include <QString>

#include <optional>
#include <string>

class QWidget;
class QLineEdit;
class QCheckBox;
class QPushButton;
class QComboBox;
class QFormLayout;
class QLayout;

namespace pagewidgets {

// Names `widget` after `id` and returns it.
template <typename W>
W* Named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}
QLineEdit* Field(QWidget* parent, int id);
QCheckBox* Check(QWidget* parent, int id, const QString& text);
QPushButton* Button(QWidget* parent, int id, const QString& text);
QComboBox* List(QWidget* parent, int id);
// A list of long entries (devices, compressors): `characters` wide, whatever its entries.
void LimitListWidth(QComboBox* list, int characters);
// A number field as wide as `digits` digits (and a sign), not stretched by its layout.
QLineEdit* NumberField(QWidget* parent, int id, int digits);
// A form of the settings pages: labels beside their fields, fields at their own width.
// `parent` null: the caller adds it to a layout.
QFormLayout* CompactForm(QWidget* parent = nullptr);
// `inner` at the top left of `widget`'s room: what is left goes to the right and below.
void KeepTopLeft(QWidget* widget, QLayout* inner);

// A whole decimal number of 32 bits, nothing for anything else.
std::optional<int> ParseInt(const QString& text);
// A real number, nothing for anything else (not finite included).
std::optional<double> ParseReal(const QString& text);
// A real number as the fields show it (as short as it is exact to 15 digits).
QString RealText(double value);
QString Text(const std::string& utf8);

}  // namespace pagewidgets
