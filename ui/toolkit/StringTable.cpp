#include "ui/toolkit/StringTable.h"

#include <QHash>

namespace {

QHash<int64_t, QString>& Texts() {
    static QHash<int64_t, QString> texts;
    return texts;
}

}  // namespace

void StringTable::Register(int64_t id, const QString& text) { Texts().insert(id, text); }

QString StringTable::Get(int64_t id) { return Texts().value(id); }

void StringTable::Remove(int64_t id) { Texts().remove(id); }
