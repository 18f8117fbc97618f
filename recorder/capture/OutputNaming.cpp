#include "recorder/capture/OutputNaming.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

std::string OutputFileName(const std::string& name) {
    if (name.empty()) return "capture.avi";
    std::string tail = name.size() > 5 ? name.substr(name.size() - 5) : name;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail.find(".avi") == std::string::npos ? name + ".avi" : name;
}

std::string NextNumberedFileName(const std::string& name, const std::function<bool(const std::string&)>& exists) {
    const size_t separator = name.find_last_of("\\/:");
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
    std::string base = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    size_t digits = base.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(base[digits - 1]))) --digits;
    long number = digits < base.size() ? std::strtol(base.substr(digits, 9).c_str(), nullptr, 10) : 0;
    if (base.size() - digits > 9) number = 9999999;
    if (number < 1) number = 1;
    if (number > 9000) {
        base += "_";
        number = 1;
    } else {
        base.erase(digits);
    }
    std::string candidate;
    for (; number < 10000; ++number) {
        char text[16];
        std::snprintf(text, sizeof(text), "%04ld", number);
        candidate = base + text + extension;
        if (!exists(candidate)) break;
    }
    return candidate;
}
