#pragma once
// One generator per part of the data tree. Each source file in this folder defines its
// generators and registers them with PZ_DATA_GENERATOR; main() runs them all.
#include <functional>
#include <string>
#include <vector>

class QImage;

namespace datagen {

struct Context {
    std::string dataDir;   // build/data: the read-only data tree beside bin/
    std::string buildDir;  // the build tree, whose bin/ is the program folder
};

using Generator = std::function<bool(const Context&)>;

struct Registration {
    Registration(const char* name, Generator generator);
};

std::vector<std::pair<std::string, Generator>>& Generators();

// Creates the parent folders of `path` and saves the image; false on failure.
bool SaveImage(const QImage& image, const std::string& path);

}  // namespace datagen

#define PZ_DATA_GENERATOR(name, function) static ::datagen::Registration name##_registration(#name, function)
