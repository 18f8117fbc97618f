#include "ui/toolkit/Dialog.h"

Dialog::Dialog(QWidget* parent) : BasicWindow<QDialog>(parent) {}
