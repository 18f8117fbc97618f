#include "recorder/shell/AutomationService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"
#include "recorder/settings/SettingsStore.h"
#include "recorder/notes/CNoteDlg.h"
#include "recorder/notes/NoteWindow.h"
#include "recorder/capture/CaptureEngine.h"
#include "recorder/capture/CaptureMessages.h"
#include "recorder/shell/CQuorvaneDlg.h"
#include "recorder/pages/CMyPropertyPage2.h"
#include "recorder/pages/CMyPropertyPage3.h"
#include "recorder/pages/SettingLimits.h"
#include "recorder/capture/VideoCompressor.h"
#include "recorder/shell/ModalWindows.h"
#include "recorder/shell/RecorderBus.h"
#include "recorder/pages/ScreenSelection.h"
#include "recorder/avi/AviFormat.h"
#include "recorder/shell/SettingsPages.h"
#include "recorder/shell/ShellMessages.h"

namespace {

struct Property {
    std::function<QVariant()> get;
    // Empty QString: accepted (or ignored); else the error text of InvalidArgs.
    std::function<QString(const QVariant&)> set;
};

struct Method {
    const char* signature;  // of the arguments
    std::function<QVariant(const QList<QVariant>&, const std::string& sender)> call;
};

bool ValidFileName(const QString& name) {
    const QByteArray bytes = name.toUtf8();
    if (bytes.size() > 259) return false;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

int RoundSampleRate(int rate) { return rate <= 8000 ? 8000 : rate <= 11025 ? 11025 : rate <= 22050 ? 22050 : 44100; }

QString FourCcText(int32_t code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((uint32_t(code) >> (8 * i)) & 0xFF);
        if (c == 0) break;
        text += c;
    }
    return QString::fromLatin1(text.c_str());
}

int32_t FourCcCode(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    uint32_t code = 0;
    for (int i = 0; i < 4 && i < bytes.size(); ++i) code |= uint32_t(uint8_t(bytes[i])) << (8 * i);
    return int32_t(code);
}

}  // namespace

class AutomationService::Object : public QDBusVirtualObject {
public:
    Object(AutomationService& service, std::string xml) : service_(service), xml_(std::move(xml)) { Build(); }

    QString introspect(const QString&) const override { return QString::fromStdString(xml_); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const std::string sender = message.service().toStdString();
        QDBusMessage reply;
        if (message.interface() == "org.freedesktop.DBus.Properties") {
            service_.AddClient(sender);
            reply = HandleProperties(message);
        } else if (message.interface() == AutomationService::kInterface || message.interface().isEmpty()) {
            service_.AddClient(sender);
            // A take that ended on its own in failure is told by the next StopRec too.
            if (message.member() == "StopRec" && message.signature().isEmpty() &&
                (!idle() || dialog().failureUntold())) {
                StopRecLater(message, connection);
                return true;
            }
            reply = HandleMethod(message, sender);
        } else {
            return false;
        }
        if (message.isReplyRequired()) connection.send(reply);
        return true;
    }

private:
    CQuorvaneDlg& dialog() { return service_.dialog_; }
    RecorderSettings& settings() { return service_.dialog_.settings(); }
    bool idle() { return dialog().recordState() == 0; }

    // A 16-bit property over a number setting: low 16 bits out, sign-extended in. A value
    // outside the pages' limits for `limit` (a setting's name) is refused.
    Property Short(std::atomic<int32_t> RecorderSettings::* field, bool idleOnly, const char* limit = nullptr) {
        return {[this, field] { return QVariant::fromValue(qint16(int16_t((settings().*field).load()))); },
                [this, field, idleOnly, limit](const QVariant& value) {
                    const int v = int16_t(value.toInt());
                    if (limit && !SettingLimits::Accepts(limit, v))
                        return QString::fromStdString(SettingLimits::Message(limit));
                    if (!idleOnly || idle()) settings().*field = v;
                    return QString();
                }};
    }
    // A frame rate (frames a second), within the pages' limits for `limit`.
    Property Rate(const char* limit, std::function<void(double)> store, std::function<double()> get) {
        return {[get] { return QVariant(get()); },
                [this, limit, store](const QVariant& value) {
                    const double rate = value.toDouble();
                    if (!SettingLimits::Accepts(limit, rate)) return QString::fromStdString(SettingLimits::Message(limit));
                    if (idle()) store(rate);
                    return QString();
                }};
    }
    Property Bool(std::atomic<int32_t> RecorderSettings::* field, bool idleOnly) {
        return {[this, field] { return QVariant::fromValue((settings().*field).load() != 0); },
                [this, field, idleOnly](const QVariant& value) {
                    if (!idleOnly || idle()) settings().*field = value.toBool() ? 1 : 0;
                    return QString();
                }};
    }
    Property Int(std::atomic<int32_t> RecorderSettings::* field) {
        return {[this, field] { return QVariant::fromValue(int((settings().*field).load())); },
                [this, field](const QVariant& value) {
                    settings().*field = value.toInt();
                    return QString();
                }};
    }

    void Build() {
        using S = RecorderSettings;
        properties_["StartX"] = Short(&S::StartX, false);
        properties_["StartY"] = Short(&S::StartY, false);
        properties_["Width"] = Short(&S::Width, true, "Width");
        properties_["Height"] = Short(&S::Height, true, "Height");
        properties_["FrameRate"] = Rate("FPS", [this](double rate) { settings().FPS = settings().FPSPlay = rate; },
                                        [this] { return settings().FPS; });
        properties_["PlaybackRate"] = Rate("FPSPlay", [this](double rate) { settings().FPSPlay = rate; },
                                           [this] { return settings().FPSPlay; });
        properties_["FileName"] = {[this] { return QVariant(QString::fromStdString(settings().AVIFileName)); },
                                   [this](const QVariant& value) {
                                       const QString name = value.toString();
                                       if (!ValidFileName(name))
                                           return QString("a file name holds no control character and at most 259 bytes");
                                       if (idle()) settings().AVIFileName = name.toStdString();
                                       return QString();
                                   }};
        properties_["IncrementFileName"] = Bool(&S::IncFilename, true);
        properties_["RecordSound"] = Bool(&S::RecSound, true);
        properties_["KeyFrames"] = Short(&S::KeyFrames, true, "KeyFrames");
        properties_["CompQuality"] = Short(&S::Compress, true, "Compress");
        properties_["SoundSampSize"] = {[this] { return QVariant::fromValue(qint16(int16_t(settings().SoundSampSize.load()))); },
                                        [this](const QVariant& value) {
                                            if (idle()) settings().SoundSampSize = int16_t(value.toInt()) < 16 ? 8 : 16;
                                            return QString();
                                        }};
        properties_["SoundSampRate"] = {[this] { return QVariant(int(settings().SoundSampRate.load())); },
                                        [this](const QVariant& value) {
                                            if (idle()) settings().SoundSampRate = RoundSampleRate(value.toInt());
                                            return QString();
                                        }};
        properties_["FlashRect"] = Bool(&S::ShowRect, true);
        properties_["Compressor"] = {[this] { return QVariant(FourCcText(settings().Compressor)); },
                                     [this](const QVariant& value) {
                                         const int32_t code = FourCcCode(value.toString());
                                         if (!SettingLimits::CompressorKnown(uint32_t(code)))
                                             return QString("no such compressor: ") + value.toString();
                                         settings().Compressor = code;
                                         return QString();
                                     }};
        properties_["RecordCursor"] = Bool(&S::RecordCursor, false);
        properties_["AddClickStarbursts"] = Bool(&S::AddStarburst, false);
        properties_["StarburstSize"] = Short(&S::StarSize, false, "StarSize");
        properties_["LeftClickStarColor"] = Int(&S::LClickColor);
        properties_["RightClickStarColor"] = Int(&S::RClickColor);
        properties_["ClickVolume"] = Short(&S::ClickVolume, false, "ClickVolume");
        properties_["FlashRectPaused"] = Bool(&S::BlinkRect, true);
        BuildMethods();
    }

    static QVariant Short(int value) { return QVariant::fromValue(qint16(value)); }

    bool StartBlocked() {
        if (ModalWindows::AnyOpen() || selection::SelectionRunning()) return true;
        const uint32_t code = uint32_t(settings().Compressor.load());
        if (code == 0 || code == avi::FourCC("DIB ") || VideoCompressor::Open(code)) return false;
        std::fprintf(stderr, "zorvex2: StartRec: the compressor %s cannot be opened\n",
                     FourCcText(int32_t(code)).toLatin1().constData());
        return true;
    }

    // A start from idle, carried out before the reply: false when the recording did not
    // start, and the call answers with the reason as its error.
    bool StartNow(bool paused) {
        dialog().automationStarted = true;
        const std::string failure = dialog().StartForCaller(paused);
        if (failure.empty()) return true;
        dialog().automationStarted = false;
        callError_ = QString::fromStdString(failure);
        return false;
    }

    void BuildMethods() {
        auto none = [](auto action) {
            return [action](const QList<QVariant>&, const std::string&) {
                action();
                return QVariant();
            };
        };
        // No start under an open box or a selection, nor with a compressor that does not open.
        methods_["StartRec"] = {"", [this](const QList<QVariant>&, const std::string&) {
                                    if (!idle() || StartBlocked()) return Short(0);
                                    return StartNow(false) ? Short(1) : QVariant();
                                }};
        // Not idle, it is answered later (StopRecLater).
        methods_["StopRec"] = {"", [](const QList<QVariant>&, const std::string&) { return Short(0); }};
        methods_["ShowWindow"] = {"", none([this] {
                                      dialog().startHidden = false;
                                      dialog().ShowWindowCommand(shell::kSwRestore);
                                  })};
        methods_["HideWindow"] = {"", none([this] {
                                      dialog().startHidden = true;
                                      dialog().ShowWindowCommand(shell::kSwHide);
                                  })};
        methods_["PauseRec"] = {"", [this](const QList<QVariant>&, const std::string&) {
                                    if (idle()) return StartNow(true) ? Short(dialog().recordState()) : QVariant();
                                    dialog().OnHotKey(2);
                                    return Short(dialog().recordState());
                                }};
        methods_["GetRecordState"] = {"", [this](const QList<QVariant>&, const std::string&) {
                                          return Short(dialog().recordState());
                                      }};
        methods_["EnableHotKeys"] = {"", none([this] {
                                         if (!idle()) return;
                                         dialog().RegisterHotKeys();
                                         dialog().hotKeysDisabled = false;
                                     })};
        methods_["DisableHotKeys"] = {"", none([this] {
                                          if (!idle()) return;
                                          dialog().UnregisterHotKeys();
                                          dialog().hotKeysDisabled = true;
                                      })};
        methods_["CaptureSingleFrame"] = {"", [this](const QList<QVariant>&, const std::string&) {
                                              if (dialog().recordState() != 2) return QVariant(false);
                                              postMessage(dialog().engine().handle(), capture::kWmSingleShot, 0, 0);
                                              return QVariant(true);
                                          }};
        // The compressor list and its configuration belong to the AVI-file page.
        methods_["ListCompressor"] = {"n", [this](const QList<QVariant>& a, const std::string&) {
                                          SettingsPages* pages = dialog().settingsPages();
                                          const std::string text =
                                              pages ? pages->filePage().ListCompressor(int16_t(a[0].toInt())) : "";
                                          return QVariant(QString::fromLatin1(text.c_str()));
                                      }};
        // The owner is an X window id; one that names no window gives a dialog without owner.
        methods_["ConfigureCompressor"] = {"i", [this](const QList<QVariant>& a, const std::string&) {
                                               SettingsPages* pages = dialog().settingsPages();
                                               return QVariant(pages && pages->filePage().Configure(
                                                                            uint32_t(a[0].toInt())));
                                           }};
        methods_["DeleteTab"] = {"n", [this](const QList<QVariant>& a, const std::string&) {
                                     dialog().DeleteTab(a[0].toInt());
                                     return QVariant();
                                 }};
        methods_["ActivateTab"] = {"n", [this](const QList<QVariant>& a, const std::string&) {
                                       dialog().ActivateTab(a[0].toInt());
                                       return QVariant();
                                   }};
        methods_["RestoreAllTabs"] = {"", none([this] { dialog().RestoreAllTabs(); })};
        // The reply goes when the selection ends; a selection asked for while one runs ends at once.
        methods_["SelectRegion"] = {"", none([this] {
                                        if (SettingsPages* pages = dialog().settingsPages())
                                            pages->areaPage().SelectRegionCommand();
                                    })};
        methods_["SelectWindow"] = {"", none([this] {
                                        if (SettingsPages* pages = dialog().settingsPages())
                                            pages->areaPage().SelectWindowCommand();
                                    })};
        BuildNoteMethods();
        methods_["Terminate"] = {"", [this](const QList<QVariant>&, const std::string& sender) {
                                     service_.RemoveClient(sender);
                                     service_.clients_.clear();
                                     QMetaObject::invokeMethod(qApp, [this] { dialog().Terminate(); }, Qt::QueuedConnection);
                                     return QVariant();
                                 }};
        methods_["MinimizeWindow"] = {"", none([this] { dialog().ShowWindowCommand(shell::kSwShowMinNoActive); })};
        methods_["GetWindowState"] = {"", [this](const QList<QVariant>&, const std::string&) {
                                          return Short(dialog().WindowStateValue());
                                      }};
        methods_["Play"] = {"", [this](const QList<QVariant>&, const std::string&) {
                                const bool opened = QDesktopServices::openUrl(
                                    QUrl::fromLocalFile(QString::fromStdString(settings().TakePath())));
                                return Short(opened ? 1 : 0);
                            }};
    }

    // The screen notes; note numbers count from 1 in list order.
    void BuildNoteMethods() {
        using Args = QList<QVariant>;
        auto noteMethod = [](auto action) {
            return [action](const Args& a, const std::string&) {
                CNoteDlg* note = CNoteDlg::GetAt(a[0].toInt() - 1);
                return note ? action(*note, a) : QVariant(false);
            };
        };
        methods_["CreateNote"] = {"s", [](const Args& a, const std::string&) {
                                      CNoteDlg* note = CNoteDlg::Create();
                                      if (!note) return QVariant(false);  // 256 notes already
                                      note->Show();
                                      const std::string text = a[0].toString().toStdString();
                                      if (!text.empty()) note->SetText(text);
                                      return QVariant(true);
                                  }};
        methods_["DeleteAllNotes"] = {"", [](const Args&, const std::string&) {
                                          CNoteDlg::DeleteAll(false);
                                          return QVariant();
                                      }};
        methods_["HideAllNotes"] = {"", [](const Args&, const std::string&) {
                                        CNoteDlg::HideAll();
                                        return QVariant();
                                    }};
        methods_["ShowAllNotes"] = {"", [](const Args&, const std::string&) {
                                        CNoteDlg::ShowAll();
                                        return QVariant();
                                    }};
        methods_["ReadNotes"] = {"s", [](const Args& a, const std::string&) {
                                     return QVariant(CNoteDlg::ReadScreenNotes(a[0].toString().toStdString(), false));
                                 }};
        methods_["SaveNotes"] = {"s", [](const Args& a, const std::string&) {
                                     return QVariant(CNoteDlg::WriteScreenNotes(a[0].toString().toStdString(), false));
                                 }};
        methods_["GetNumNotes"] = {"", [](const Args&, const std::string&) { return QVariant(CNoteDlg::Count()); }};
        methods_["GetNumNotesVisible"] = {"", [](const Args&, const std::string&) {
                                              return QVariant(CNoteDlg::GetShownCount());
                                          }};
        methods_["ToggleNote"] = {"i", [](const Args& a, const std::string&) {
                                      const int number = a[0].toInt();
                                      if (number < 1 || number > CNoteDlg::Count()) return QVariant(false);
                                      CNoteDlg::ToggleAt(number - 1);
                                      return QVariant(true);
                                  }};
        methods_["IsNoteVisible"] = {"i", noteMethod([](CNoteDlg& note, const Args&) {
                                         return QVariant(note.Visible != 0);
                                     })};
        methods_["GetNoteText"] = {"i", [](const Args& a, const std::string&) {
                                       CNoteDlg* note = CNoteDlg::GetAt(a[0].toInt() - 1);
                                       return QVariant(note ? QString::fromStdString(note->Text) : QString());
                                   }};
        methods_["SetNoteText"] = {"is", noteMethod([](CNoteDlg& note, const Args& a) {
                                       note.SetText(a[1].toString().toStdString());
                                       return QVariant(true);
                                   })};
        methods_["GetNoteWindowHandle"] = {"i", [](const Args& a, const std::string&) {
                                               CNoteDlg* note = CNoteDlg::GetAt(a[0].toInt() - 1);
                                               if (!note || !note->Window()) return QVariant(0);
                                               return QVariant(int(note->Window()->winId()));
                                           }};
        methods_["SetNoteBackColor"] = {"ii", noteMethod([](CNoteDlg& note, const Args& a) {
                                            note.SetBackColor(COLORREF(a[1].toUInt()));
                                            return QVariant(true);
                                        })};
        methods_["SetNoteTextColor"] = {"ii", noteMethod([](CNoteDlg& note, const Args& a) {
                                            note.SetNoteFont(note.Font, COLORREF(a[1].toUInt()));
                                            return QVariant(true);
                                        })};
        methods_["SetNoteFrameColor"] = {"ii", noteMethod([](CNoteDlg& note, const Args& a) {
                                             note.SetFrameColor(COLORREF(a[1].toUInt()));
                                             return QVariant(true);
                                         })};
        // Widths and heights the stored forms would refuse are refused here too.
        methods_["SetNoteFrameWidth"] = {"ii", noteMethod([](CNoteDlg& note, const Args& a) {
                                             const int width = a[1].toInt();
                                             if (width < 0 || width > CNoteAtt::kMaxFrameWidth) return QVariant(false);
                                             note.SetFrameWidth(width);
                                             return QVariant(true);
                                         })};
        methods_["SetNoteFontHeight"] = {"ii", noteMethod([](CNoteDlg& note, const Args& a) {
                                             const int height = a[1].toInt();
                                             if (height < -CNoteAtt::kMaxCoordinate || height > CNoteAtt::kMaxCoordinate)
                                                 return QVariant(false);
                                             NoteFont font = note.Font;
                                             font.height = height;
                                             note.SetNoteFont(font, note.FontColor);
                                             return QVariant(true);
                                         })};
    }

    // StopRec while recording: answered once the take is in its file (1), or with the reason
    // it could not be finished as the error; the bus goes on meanwhile. While idle after a take
    // that ended on its own in failure: that take's reason as the error.
    void StopRecLater(const QDBusMessage& message, const QDBusConnection& connection) {
        QDBusMessage call = message;
        call.setDelayedReply(true);
        dialog().StopForCaller([call, connection](const std::string& problem) {
            if (!call.isReplyRequired()) return;
            connection.send(problem.empty() ? call.createReply(QVariant::fromValue(qint16(1)))
                                            : call.createErrorReply(QDBusError::Failed, QString::fromStdString(problem)));
        });
        dialog().automationStarted = false;
    }

    QDBusMessage HandleProperties(const QDBusMessage& message) {
        const QList<QVariant> a = message.arguments();
        const QString member = message.member();
        if (member == "GetAll") {
            QVariantMap all;
            for (auto& [name, property] : properties_) all[QString::fromStdString(name)] = property.get();
            return message.createReply(QVariant::fromValue(all));
        }
        if (a.size() < 2 || a[0].toString() != AutomationService::kInterface)
            return message.createErrorReply(QDBusError::UnknownInterface, "no such interface");
        auto found = properties_.find(a[1].toString().toStdString());
        if (found == properties_.end()) return message.createErrorReply(QDBusError::UnknownProperty, "no such property");
        if (member == "Get") return message.createReply(QVariant::fromValue(QDBusVariant(found->second.get())));
        if (member == "Set" && a.size() == 3) {
            const QVariant value = a[2].value<QDBusVariant>().variant();
            const QVariant expected = found->second.get();
            if (value.metaType() != expected.metaType())
                return message.createErrorReply(QDBusError::InvalidArgs, "wrong type for the property");
            const QString error = found->second.set(value);
            if (!error.isEmpty()) return message.createErrorReply(QDBusError::InvalidArgs, error);
            if (SettingsPages* pages = dialog().settingsPages()) pages->RefreshAll();
            return message.createReply();
        }
        return message.createErrorReply(QDBusError::UnknownMethod, "no such method");
    }

    QDBusMessage HandleMethod(const QDBusMessage& message, const std::string& sender) {
        auto found = methods_.find(message.member().toStdString());
        if (found == methods_.end()) return message.createErrorReply(QDBusError::UnknownMethod, "no such method");
        if (message.signature() != found->second.signature)
            return message.createErrorReply(QDBusError::InvalidArgs, "wrong arguments");
        callError_.clear();
        const QVariant result = found->second.call(message.arguments(), sender);
        if (!callError_.isEmpty()) return message.createErrorReply(QDBusError::Failed, callError_);
        return result.isValid() ? message.createReply(result) : message.createReply();
    }

    AutomationService& service_;
    std::string xml_;
    std::map<std::string, Property> properties_;
    std::map<std::string, Method> methods_;
    QString callError_;  // set by a member that failed: the reply is this error
};

AutomationService::AutomationService(CQuorvaneDlg& dialog, SettingsStore& store, std::string xmlFolder)
    : dialog_(dialog), store_(store) {
    if (xmlFolder.empty()) xmlFolder = platform::ExecutableFolder();
    std::string xml;
    platform::ReadWholeFile(xmlFolder + "/" + kXmlFileName, xml, 1 << 20);
    object_ = std::make_unique<Object>(*this, std::move(xml));
    watcher_ = std::make_unique<QDBusServiceWatcher>();
    watcher_->setConnection(QDBusConnection::sessionBus());
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered, watcher_.get(),
                     [this](const QString& name) { RemoveClient(name.toStdString()); });
}

AutomationService::~AutomationService() {
    if (registered_) recorderbus::UnregisterObject(kPath);
}

bool AutomationService::Register() {
    registered_ = recorderbus::RegisterObject(kPath, object_.get());
    return registered_;
}

bool AutomationService::HasClients() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    for (auto it = clients_.begin(); it != clients_.end();) {
        const auto registered = bus ? bus->isServiceRegistered(QString::fromStdString(*it)) : QDBusReply<bool>();
        if (registered.isValid() && !registered.value()) it = clients_.erase(it);
        else ++it;
    }
    return !clients_.empty();
}

void AutomationService::AddClient(const std::string& sender) {
    if (sender.empty() || !clients_.insert(sender).second) return;
    watcher_->addWatchedService(QString::fromStdString(sender));
}

void AutomationService::RemoveClient(const std::string& sender) {
    clients_.erase(sender);
    watcher_->removeWatchedService(QString::fromStdString(sender));
}
