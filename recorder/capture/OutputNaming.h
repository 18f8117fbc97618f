#pragma once
// The names of a recording's file: ".avi" added when the name lacks it, and the next free
// numbered name when every recording gets a new file. Any thread.
#include <functional>
#include <string>

// "capture.avi" for an empty name; the name with ".avi" appended unless its last five
// characters, lower-cased, contain ".avi".
std::string OutputFileName(const std::string& name);
// clip.avi → clip0001.avi (or the next number that `exists` says is free); a name ending in
// digits starts at that number; above 9000 "_" and 0001 follow the digits; past 9999 the
// name numbered 9999 is used.
std::string NextNumberedFileName(const std::string& name, const std::function<bool(const std::string&)>& exists);
