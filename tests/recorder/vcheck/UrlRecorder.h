#pragma once
// The tests' URL handler: notes every address the program asks the desktop to open, for
// http, https and file addresses, instead of starting a browser.
#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <string>
#include <vector>

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder() {
        for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override {
        for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<std::string> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};
