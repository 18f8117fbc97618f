#pragma once
// The automation service on the session bus: object "/Application", interface
// "Zorvex2.Application", with the recorder's 22 properties and 38 methods (their numbers as
// "Zorvex2.DispId" annotations of the introspection XML that lies beside the program,
// "Zorvex2.Application.xml"). A client is a caller's connection that used a member; it holds
// the dialog (Exit only hides it) until it leaves the bus or calls Terminate.
// The user-interface thread: calls arrive through the event loop.
#include <memory>
#include <set>
#include <string>

class CQuorvaneDlg;
class SettingsStore;
class QDBusServiceWatcher;

class AutomationService {
public:
    static constexpr const char* kPath = "/Application";
    static constexpr const char* kInterface = "Zorvex2.Application";
    static constexpr const char* kXmlFileName = "Zorvex2.Application.xml";

    AutomationService(CQuorvaneDlg& dialog, SettingsStore& store, std::string xmlFolder = {});
    ~AutomationService();
    bool Register();
    // Clients that left the bus meanwhile are forgotten first.
    bool HasClients();
    void setBusStarted(bool busStarted) { busStarted_ = busStarted; }

private:
    class Object;
    friend class Object;
    void AddClient(const std::string& sender);
    void RemoveClient(const std::string& sender);

    CQuorvaneDlg& dialog_;
    SettingsStore& store_;
    std::unique_ptr<Object> object_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    std::set<std::string> clients_;
    bool registered_ = false;
    bool busStarted_ = false;
};
