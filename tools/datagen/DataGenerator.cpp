#include "tools/datagen/DataGenerator.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <filesystem>

namespace datagen {

std::vector<std::pair<std::string, Generator>>& Generators() {
    static std::vector<std::pair<std::string, Generator>> generators;
    return generators;
}

Registration::Registration(const char* name, Generator generator) {
    Generators().emplace_back(name, std::move(generator));
}

bool SaveImage(const QImage& image, const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return image.save(QString::fromStdString(path));
}

}  // namespace datagen

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pelzora-datagen DATA_DIR BUILD_DIR\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    datagen::Context context{argv[1], argv[2]};
    std::filesystem::create_directories(context.dataDir);
    int failures = 0;
    for (auto& [name, generate] : datagen::Generators()) {
        if (!generate(context)) {
            std::fprintf(stderr, "pelzora-datagen: %s failed\n", name.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
