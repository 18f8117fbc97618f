#include "recorder/pages/CompressorConfigDialog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

struct DictionaryFree {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
using Dictionary = std::unique_ptr<AVDictionary, DictionaryFree>;

Dictionary ParseState(const std::string& state) {
    AVDictionary* dictionary = nullptr;
    if (!state.empty()) av_dict_parse_string(&dictionary, state.c_str(), "=", ":", 0);
    return Dictionary(dictionary);
}

std::string OptionText(void* object, const char* name) {
    uint8_t* text = nullptr;
    if (av_opt_get(object, name, 0, &text) < 0 || !text) return {};
    std::string value(reinterpret_cast<char*>(text));
    av_free(text);
    return value;
}

// The named constants of an option's unit.
std::vector<const AVOption*> Constants(const AVClass* options, const AVOption* option) {
    std::vector<const AVOption*> constants;
    if (!option->unit) return constants;
    for (const AVOption* other = nullptr; (other = av_opt_next(&options, other));)
        if (other->type == AV_OPT_TYPE_CONST && other->unit && std::strcmp(other->unit, option->unit) == 0)
            constants.push_back(other);
    return constants;
}

bool IsInteger(AVOptionType type) {
    return type == AV_OPT_TYPE_INT || type == AV_OPT_TYPE_INT64 || type == AV_OPT_TYPE_UINT64 ||
           type == AV_OPT_TYPE_BOOL;
}

}  // namespace

CompressorConfigDialog::CompressorConfigDialog(const std::string& encoderName, const std::string& state,
                                               QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Configure %1").arg(QString::fromStdString(encoderName)));
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName.c_str());
    if (encoder) context_ = avcodec_alloc_context3(encoder);
    AddRows(state);
}

CompressorConfigDialog::~CompressorConfigDialog() { avcodec_free_context(&context_); }

void CompressorConfigDialog::AddRows(const std::string& state) {
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    auto* inner = new QWidget(scroll);
    auto* form = new QFormLayout(inner);
    const Dictionary given = ParseState(state);
    void* object = context_ ? context_->priv_data : nullptr;
    const AVClass* options = object ? *static_cast<const AVClass**>(object) : nullptr;
    for (const AVOption* option = nullptr; options && (option = av_opt_next(&options, option));) {
        if (option->type == AV_OPT_TYPE_CONST) continue;
        const AVDictionaryEntry* entry = av_dict_get(given.get(), option->name, nullptr, 0);
        const std::string value = entry ? entry->value : OptionText(object, option->name);
        const QString label = QString::fromUtf8(option->name);
        const std::vector<const AVOption*> constants = Constants(options, option);
        QWidget* editor = nullptr;
        if (option->type == AV_OPT_TYPE_FLAGS && !constants.empty()) {
            auto* box = new QWidget(inner);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            int64_t flags = 0;
            av_opt_get_int(object, option->name, 0, &flags);
            if (entry) av_opt_eval_flags(object, option, entry->value, reinterpret_cast<int*>(&flags));
            std::vector<std::pair<QCheckBox*, int64_t>> checks;
            for (const AVOption* constant : constants) {
                auto* check = new QCheckBox(QString::fromUtf8(constant->name), box);
                check->setChecked((flags & constant->default_val.i64) == constant->default_val.i64 &&
                                  constant->default_val.i64 != 0);
                row->addWidget(check);
                checks.emplace_back(check, constant->default_val.i64);
            }
            rows_.push_back({option->name, [checks] {
                                 int64_t sum = 0;
                                 for (const auto& [check, bit] : checks)
                                     if (check->isChecked()) sum |= bit;
                                 return std::to_string(sum);
                             }});
            editor = box;
        } else if (IsInteger(option->type) && !constants.empty()) {
            auto* list = new QComboBox(inner);
            int64_t current = 0;
            av_opt_get_int(object, option->name, 0, &current);
            if (entry) current = std::strtoll(entry->value, nullptr, 10);
            for (const AVOption* constant : constants)
                list->addItem(QString::fromUtf8(constant->name), QVariant::fromValue<qlonglong>(constant->default_val.i64));
            int index = list->findData(QVariant::fromValue<qlonglong>(current));
            if (index < 0) {
                list->addItem(QString::number(current), QVariant::fromValue<qlonglong>(current));
                index = list->count() - 1;
            }
            list->setCurrentIndex(index);
            rows_.push_back({option->name, [list] { return std::to_string(list->currentData().toLongLong()); }});
            editor = list;
        } else {
            auto* field = new QLineEdit(QString::fromStdString(value), inner);
            rows_.push_back({option->name, [field] { return field->text().toStdString(); }});
            editor = field;
        }
        if (option->help) editor->setToolTip(QString::fromUtf8(option->help));
        editor->setObjectName(label);
        form->addRow(label, editor);
    }
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(480, 420);
}

void CompressorConfigDialog::accept() {
    if (!context_) return QDialog::accept();
    void* object = context_->priv_data;
    AVDictionary* changed = nullptr;
    Dictionary owner;
    for (const Row& row : rows_) {
        const std::string before = OptionText(object, row.name.c_str());
        const std::string value = row.value();
        if (value == before) continue;
        // Checked on a fresh encoder context, so the defaults stay for the comparison.
        AVCodecContext* probe = avcodec_alloc_context3(context_->codec);
        const int result = probe ? av_opt_set(probe->priv_data, row.name.c_str(), value.c_str(), 0) : -1;
        const std::string normalised = result >= 0 ? OptionText(probe->priv_data, row.name.c_str()) : std::string();
        avcodec_free_context(&probe);
        if (result < 0) {
            av_dict_free(&changed);
            QMessageBox::warning(this, windowTitle(),
                                 tr("The value of %1 is not valid.").arg(QString::fromStdString(row.name)));
            return;
        }
        if (normalised != before) av_dict_set(&changed, row.name.c_str(), value.c_str(), 0);
    }
    owner.reset(changed);
    char* text = nullptr;
    state_.clear();
    if (changed && av_dict_get_string(changed, &text, '=', ':') >= 0 && text) state_ = text;
    av_free(text);
    QDialog::accept();
}
