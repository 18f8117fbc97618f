#include "recorder/shell/RecorderBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <chrono>
#include <thread>

#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"
#include "recorder/install/InstallPaths.h"
#include "recorder/shell/ResourceLibrary.h"

int StateFromCaptions(const std::array<std::string, 2>& captions) {
    if (captions[0] == ResourceLibrary::String(124)) return 1;
    if (captions[1] == ResourceLibrary::String(125)) return 2;
    return 3;
}

namespace recorderbus {

bool SessionBusConnected() { return QDBusConnection::sessionBus().isConnected(); }

void RegisterBusTypes() {
    qRegisterMetaType<QDBusMessage>();
    qRegisterMetaType<QDBusError>();
}

bool OwnName(bool queue) {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) return false;
    const auto reply = bus->registerService(kServiceName,
                                            queue ? QDBusConnectionInterface::QueueService
                                                  : QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && (reply.value() == QDBusConnectionInterface::ServiceRegistered ||
                               (queue && reply.value() == QDBusConnectionInterface::ServiceQueued));
}

bool RegisterObject(const std::string& path, QDBusVirtualObject* object) {
    return QDBusConnection::sessionBus().registerVirtualObject(QString::fromStdString(path), object);
}

void UnregisterObject(const std::string& path) {
    QDBusConnection::sessionBus().unregisterObject(QString::fromStdString(path));
}

bool WriteServiceFile(const std::string& programPath) {
    const std::string folder = InstallPaths(false).ServiceFolder();
    if (!platform::CreateFolders(folder)) return false;
    std::string quoted = "\"";
    for (char c : programPath) {
        if (c == '"' || c == '\\' || c == '`' || c == '$') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    const std::string text = std::string("[D-BUS Service]\nName=") + kServiceName + "\nExec=" + quoted + " -Embedding\n";
    return platform::WriteFileSafely(folder + "/" + InstallPaths::kServiceFileName, text);
}

}  // namespace recorderbus

// ---- the second process's side ------------------------------------------------------------------

namespace {
// Every call is answered: a posted command as soon as it is queued, 1005 and 1006 once they
// were carried out, Stop once the file is finished. So a recorder that hangs is noticed
// within the time-out.
QDBusMessage Call(const std::string& owner, const char* member, const QList<QVariant>& arguments,
                  int timeoutMs = recorderbus::kCallTimeoutMs) {
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromStdString(owner), recorderbus::kControlPath,
                                                          recorderbus::kControlInterface, member);
    message.setArguments(arguments);
    message.setAutoStartService(false);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, timeoutMs);
}

std::optional<std::array<std::string, 2>> CaptionsIn(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const QStringList captions = reply.arguments().first().toStringList();
    if (captions.size() != 2) return std::nullopt;
    return std::array<std::string, 2>{captions[0].toStdString(), captions[1].toStdString()};
}

// The recorder takes the name first and serves "/Control" once its start is done; until
// then its connection answers that the object is unknown. An owner that ended meanwhile is
// unknown as a whole.
bool StillStarting(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage) return false;
    const QDBusError::ErrorType error = QDBusError(reply).type();
    return error == QDBusError::UnknownObject || error == QDBusError::UnknownInterface ||
           error == QDBusError::UnknownMethod || error == QDBusError::ServiceUnknown;
}
}  // namespace

std::unique_ptr<DBusRunningRecorder> DBusRunningRecorder::Find(Found& found) {
    found = Found::NotRunning;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return nullptr;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(recorderbus::kStartUpWaitMs);
    for (;;) {
        const auto owner = bus.interface()->serviceOwner(recorderbus::kServiceName);
        if (!owner.isValid() || owner.value().isEmpty()) return nullptr;
        std::unique_ptr<DBusRunningRecorder> recorder(new DBusRunningRecorder(owner.value().toStdString()));
        const QDBusMessage reply = Call(recorder->owner_, "Captions", {});
        if (const auto captions = CaptionsIn(reply)) {
            recorder->foundCaptions_ = *captions;
            found = Found::Running;
            return recorder;
        }
        if (!StillStarting(reply) || std::chrono::steady_clock::now() >= giveUp) {
            found = Found::NoAnswer;
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::optional<std::array<std::string, 2>> DBusRunningRecorder::Captions() { return CaptionsIn(Call(owner_, "Captions", {})); }

bool DBusRunningRecorder::Command(uint32_t command, uint64_t lParam, bool) {
    const QDBusMessage reply = Call(owner_, "Command", {QVariant::fromValue(command), QVariant::fromValue(qulonglong(lParam))});
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool DBusRunningRecorder::ShowWindow(int showCommand) {
    return Call(owner_, "ShowWindow", {QVariant::fromValue(showCommand)}).type() == QDBusMessage::ReplyMessage;
}

std::optional<std::string> DBusRunningRecorder::Stop() {
    const QDBusMessage reply = Call(owner_, "Stop", {}, kStopWaitMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().first().toString().toStdString();
}

std::optional<bool> DBusRunningRecorder::Finishing() {
    const QDBusMessage reply = Call(owner_, "Finishing", {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().first().toBool();
}

std::optional<std::string> DBusRunningRecorder::Record() {
    const QDBusMessage reply = Call(owner_, "Record", {}, kRecordWaitMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().first().toString().toStdString();
}

namespace {
std::optional<std::string> TextIn(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().first().toString().toStdString();
}
}  // namespace

std::optional<std::string> DBusRunningRecorder::Play() { return TextIn(Call(owner_, "Play", {})); }

std::optional<std::string> DBusRunningRecorder::Pause() { return TextIn(Call(owner_, "Pause", {})); }

// ---- the recorder's side --------------------------------------------------------------------------

class ControlService::Object : public QDBusVirtualObject {
public:
    explicit Object(Handlers handlers) : handlers_(std::move(handlers)) {}

    QString introspect(const QString&) const override {
        return "  <interface name=\"Zorvex2.Control\">\n"
               "    <method name=\"Captions\"><arg name=\"captions\" type=\"as\" direction=\"out\"/></method>\n"
               "    <method name=\"Command\"><arg name=\"command\" type=\"u\" direction=\"in\"/>"
               "<arg name=\"lParam\" type=\"t\" direction=\"in\"/></method>\n"
               "    <method name=\"ShowWindow\"><arg name=\"showCommand\" type=\"i\" direction=\"in\"/></method>\n"
               "    <method name=\"Stop\"><arg name=\"problem\" type=\"s\" direction=\"out\"/></method>\n"
               "    <method name=\"Finishing\"><arg name=\"finishing\" type=\"b\" direction=\"out\"/></method>\n"
               "    <method name=\"Record\"><arg name=\"problem\" type=\"s\" direction=\"out\"/></method>\n"
               "    <method name=\"Play\"><arg name=\"problem\" type=\"s\" direction=\"out\"/></method>\n"
               "    <method name=\"Pause\"><arg name=\"problem\" type=\"s\" direction=\"out\"/></method>\n"
               "  </interface>\n";
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != recorderbus::kControlInterface) return false;
        const QList<QVariant> arguments = message.arguments();
        const QString member = message.member();
        QDBusMessage reply = message.createReply();
        if (member == "Captions" && arguments.isEmpty()) {
            const auto captions = handlers_.captions();
            reply << QStringList{QString::fromStdString(captions[0]), QString::fromStdString(captions[1])};
        } else if (member == "Command" && message.signature() == "ut") {
            handlers_.command(arguments[0].toUInt(), arguments[1].toULongLong());
        } else if (member == "ShowWindow" && message.signature() == "i") {
            handlers_.showWindow(arguments[0].toInt());
        } else if (member == "Finishing" && arguments.isEmpty()) {
            reply << handlers_.finishing();
        } else if (member == "Play" && arguments.isEmpty()) {
            reply << QString::fromStdString(handlers_.play());
        } else if (member == "Pause" && arguments.isEmpty()) {
            reply << QString::fromStdString(handlers_.pause());
        } else if ((member == "Stop" || member == "Record") && arguments.isEmpty()) {
            // Answered once the file is finished, or the take records; the bus goes on meanwhile.
            QDBusMessage call = message;
            call.setDelayedReply(true);
            auto answer = [call, connection](const std::string& problem) {
                if (call.isReplyRequired()) connection.send(call.createReply(QString::fromStdString(problem)));
            };
            if (member == "Stop") handlers_.stop(answer);
            else handlers_.record(answer);
            return true;
        } else {
            reply = message.createErrorReply(QDBusError::InvalidArgs, "unknown member or arguments");
        }
        if (!message.isReplyRequired()) return true;
        return connection.send(reply);
    }

private:
    Handlers handlers_;
};

ControlService::ControlService(Handlers handlers) : object_(std::make_unique<Object>(std::move(handlers))) {}

ControlService::~ControlService() {
    if (registered_) recorderbus::UnregisterObject(recorderbus::kControlPath);
}

bool ControlService::Register() {
    registered_ = recorderbus::RegisterObject(recorderbus::kControlPath, object_.get());
    return registered_;
}
