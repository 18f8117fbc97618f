#pragma once
// The configuration dialog of a compressor: one row per private option of its libavcodec
// encoder (numbers, named choices, flags as check boxes, texts), started from a state given
// as an options text ("name=value:name=value", as av_dict_get_string writes it). OK checks
// every value with the encoder and gives the state back: the options that differ from the
// encoder's defaults.
// The user-interface thread only.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

struct AVCodecContext;

class CompressorConfigDialog : public QDialog {
public:
    CompressorConfigDialog(const std::string& encoderName, const std::string& state, QWidget* parent = nullptr);
    ~CompressorConfigDialog() override;

    // The state after OK.
    const std::string& state() const { return state_; }
    void accept() override;

private:
    struct Row {
        std::string name;
        std::function<std::string()> value;
    };
    void AddRows(const std::string& state);

    AVCodecContext* context_ = nullptr;  // holds the encoder's option defaults
    std::vector<Row> rows_;
    std::string state_;
};
