#pragma once
// Where this process finds the user's session bus. A script started outside the user's
// session (cron, a service, a login over ssh) has no DBUS_SESSION_BUS_ADDRESS, or one left
// from a session that has ended: the bus is then looked for where the user's session keeps
// it, $XDG_RUNTIME_DIR/bus, else /run/user/<uid>/bus (a socket of the user's own). The
// variable's address comes first while it answers. Only Unix-socket addresses are tried
// here; an address of another kind is left to the bus library as it is.
// `Choose` sets the variable that Qt's bus connection reads: main's thread, before any other
// thread runs (before the Qt application).
#include <sys/types.h>

#include <string>
#include <vector>

class SessionBusAddress {
public:
    static constexpr const char* kVariable = "DBUS_SESSION_BUS_ADDRESS";

    // The addresses to try, in order: the variable's (null: unset), then the session's socket
    // in `runtimeFolder` (null or empty: /run/user/<uid>).
    static std::vector<std::string> Candidates(const char* variable, const char* runtimeFolder, uid_t uid);
    // Whether a bus listens at `address` (entries separated by ";", any one will do): a Unix
    // socket that takes a connection. An address of another kind counts as reachable.
    // `why` says what was found instead when it is not.
    static bool Reachable(const std::string& address, std::string* why = nullptr);
    // Puts the first reachable candidate into the variable; empty then. When none answers the
    // variable is left alone and the text says what was tried ("the session bus cannot be
    // reached: ...").
    static std::string Choose();
};
