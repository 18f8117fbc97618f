#include "recorder/pages/CSoundPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include "recorder/capture/CWaveInDevice.h"
#include "recorder/pages/PageHost.h"
#include "recorder/pages/PageWidgets.h"

using namespace pagewidgets;

namespace {

constexpr int kStringSameRates = 184, kStringOtherRates = 185, kStringDefaultDevice = 186;
constexpr int kRates[] = {8000, 11025, 22050, 44100};

}  // namespace

int CSoundPage::RateOfItem(int item) { return kRates[std::clamp(item, 0, 3)]; }

CSoundPage::CSoundPage(RecorderSettings& settings, PageHost& host, QWidget* parent)
    : QWidget(parent), settings_(settings), host_(host) {
    auto* layout = CompactForm();
    KeepTopLeft(this, layout);
    information_ = Named(new QLabel(this), 1084);
    information_->setWordWrap(true);
    recordSound_ = Check(this, 1024, tr("Record sound"));
    device_ = List(this, 1135);
    LimitListWidth(device_, 32);
    channels_ = List(this, 1136);
    sampleSize_ = List(this, 1138);
    rate_ = List(this, 1137);
    layout->addRow(recordSound_);
    layout->addRow(tr("Device:"), device_);
    layout->addRow(tr("Channels:"), channels_);
    layout->addRow(tr("Sample size:"), sampleSize_);
    layout->addRow(tr("Sample rate:"), rate_);
    layout->addRow(information_);

    connect(recordSound_, &QCheckBox::clicked, this, [this](bool on) { settings_.RecSound = on; });
    connect(device_, &QComboBox::activated, this, [this](int item) { settings_.SoundDevID = item > 0 ? item - 1 : -1; });
    connect(channels_, &QComboBox::activated, this, [this](int item) { settings_.SoundChannels = item + 1; });
    connect(sampleSize_, &QComboBox::activated, this, [this](int item) { settings_.SoundSampSize = item ? 16 : 8; });
    connect(rate_, &QComboBox::activated, this, [this](int item) { settings_.SoundSampRate = RateOfItem(item); });
    Refresh();
}

void CSoundPage::FillLists() {
    if (device_->count() == 0) {
        device_->addItem(Text(host_.LoadString(kStringDefaultDevice)));
        // A device without a description is listed by its name, so item n stays device n − 1.
        const std::vector<CaptureDeviceInfo> devices = CWaveInDevice::CaptureDevices();
        for (const CaptureDeviceInfo& device : devices) {
            const QString description = Text(device.description).section('\n', 0, 0).trimmed();
            device_->addItem(description.isEmpty() ? Text(device.name) : description + " (" + Text(device.name) + ")");
        }
        deviceCount_ = int(devices.size());
    }
    auto fill = [this](QComboBox* list, std::initializer_list<int> strings) {
        if (list->count() != 0) return;
        for (int id : strings) list->addItem(Text(host_.LoadString(id)));
    };
    fill(channels_, {229, 230});
    fill(sampleSize_, {220, 221});
    fill(rate_, {224, 225, 226, 227});
}

void CSoundPage::Refresh() {
    FillLists();
    const int device = settings_.SoundDevID;
    device_->setCurrentIndex(device >= 0 && device < deviceCount_ ? device + 1 : 0);
    channels_->setCurrentIndex(std::clamp(settings_.SoundChannels - 1, 0, 1));
    sampleSize_->setCurrentIndex(settings_.SoundSampSize == 8 ? 0 : 1);
    const int rate = settings_.SoundSampRate;
    rate_->setCurrentIndex(rate == 8000 ? 0 : rate == 11025 ? 1 : rate == 22050 ? 2 : 3);
    ShowRecordSound();
}

void CSoundPage::ShowRecordSound() {
    const bool equal = settings_.SoundAtTheseRates();
    recordSound_->setChecked(equal && settings_.RecSound);
    recordSound_->setEnabled(equal);
    information_->setText(Text(host_.LoadString(equal ? kStringSameRates : kStringOtherRates)));
}

void CSoundPage::RatesTyped(bool equal) {
    recordSound_->setChecked(equal && settings_.RecSound);
    recordSound_->setEnabled(equal);
    // The text the last refresh left may be the equal rates' one.
    information_->setText(Text(host_.LoadString(equal ? kStringSameRates : kStringOtherRates)));
    information_->setVisible(!equal);
}

void CSoundPage::ShowRecordSoundSetting() { recordSound_->setChecked(settings_.RecSound != 0); }
