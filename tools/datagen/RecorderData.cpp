// The screen recorder's click sounds: for every sample format a recording may use, a short
// "tick" for a button going down ("<bits>-<rate>d.wav") and a softer, higher one for it going
// up ("<bits>-<rate>u.wav"), mono PCM, drawn here as decaying tones.
#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datagen/DataGenerator.h"

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutText(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + 4); }

// A tone of `frequency` Hz whose loudness falls off over `milliseconds`.
std::vector<uint8_t> Click(int bits, int rate, double frequency, double loudness, int milliseconds) {
    const int count = rate * milliseconds / 1000;
    std::vector<uint8_t> samples;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        const double value = loudness * std::exp(-t * 6000.0 / milliseconds) * std::sin(2 * M_PI * frequency * t);
        if (bits == 16) PutU16(samples, uint16_t(int16_t(std::lround(value * 32767))));
        else samples.push_back(uint8_t(128 + std::lround(value * 127)));
    }
    return samples;
}

bool WriteWave(const std::string& path, int bits, int rate, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> file;
    PutText(file, "RIFF");
    PutU32(file, uint32_t(36 + samples.size()));
    PutText(file, "WAVE");
    PutText(file, "fmt ");
    PutU32(file, 16);
    PutU16(file, 1);  // PCM
    PutU16(file, 1);  // mono
    PutU32(file, uint32_t(rate));
    PutU32(file, uint32_t(rate * bits / 8));
    PutU16(file, uint16_t(bits / 8));
    PutU16(file, uint16_t(bits));
    PutText(file, "data");
    PutU32(file, uint32_t(samples.size()));
    file.insert(file.end(), samples.begin(), samples.end());
    QSaveFile out(QString::fromStdString(path));
    return out.open(QIODevice::WriteOnly) &&
           out.write(reinterpret_cast<const char*>(file.data()), qint64(file.size())) == qint64(file.size()) &&
           out.commit();
}

bool DrawClickSounds(const datagen::Context& context) {
    bool written = true;
    for (int bits : {8, 16}) {
        for (int rate : {8000, 11025, 22050, 44100}) {
            const std::string base = context.dataDir + "/" + std::to_string(bits) + "-" + std::to_string(rate);
            written &= WriteWave(base + "d.wav", bits, rate, Click(bits, rate, 1800, 0.6, 40));
            written &= WriteWave(base + "u.wav", bits, rate, Click(bits, rate, 2600, 0.4, 25));
        }
    }
    return written;
}

}  // namespace

PZ_DATA_GENERATOR(recorder_clicks, DrawClickSounds);
