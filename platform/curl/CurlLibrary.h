#pragma once
// libcurl, loaded when the first request is made rather than with the program: the update
// check is off until a server is set, and libcurl's own libraries (TLS, Kerberos, LDAP, ...)
// would otherwise lengthen every start.
//
// Any thread.
#include <curl/curl.h>

class CCurlLibrary {
public:
    struct Calls {
        CURL* (*easyInit)();
        void (*easyCleanup)(CURL*);
        CURLcode (*easySetopt)(CURL*, CURLoption, ...);
        CURLcode (*easyPerform)(CURL*);
        char* (*easyEscape)(CURL*, const char*, int);
        void (*free)(void*);
    };

    // The library's calls after its global initialisation, or null when it cannot be loaded
    // (then no request can be made). Loaded once per process and never unloaded.
    static const Calls* Get();
};
