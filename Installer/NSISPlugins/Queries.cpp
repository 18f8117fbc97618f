#include "Installer/NSISPlugins/Queries.h"

#include <openssl/evp.h>
#include <strings.h>

#include <cstdio>
#include <memory>

namespace queries {
namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> tokens;
    size_t at = 0;
    const char* separators = " \t\r\n";
    while ((at = line.find_first_not_of(separators, at)) != std::string::npos) {
        size_t end = line.find_first_of(separators, at);
        tokens.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return tokens;
}

}  // namespace

std::string FirstLine(const std::string& path) {
    File file(std::fopen(path.c_str(), "r"));
    if (!file) return "error";
    char line[1024];
    if (!std::fgets(line, sizeof line, file.get())) return "error";
    return line;
}

std::string FindOffer(const std::string& key, const std::string& path, std::vector<std::string>& parameters) {
    File file(std::fopen(path.c_str(), "r"));
    if (!file) return "error";
    char line[1024];
    while (std::fgets(line, sizeof line, file.get())) {
        std::vector<std::string> tokens = Tokens(line);
        if (tokens.empty() || strcasecmp(tokens[0].c_str(), key.c_str()) != 0) continue;
        size_t wanted = strcasecmp(tokens[0].c_str(), "securesuite") == 0     ? 2
                        : strcasecmp(tokens[0].c_str(), "newsearchbar2") == 0 ? 1
                                                                              : 0;
        // A missing parameter is pushed as an empty text.
        for (size_t i = 1; i <= wanted; ++i) parameters.push_back(i < tokens.size() ? tokens[i] : std::string());
        return "1";
    }
    return "0";
}

int ComputeFileMD5(const std::string& path, std::string& digest) {
    digest.clear();
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return -1;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return -1;
    unsigned char block[512];
    size_t read;
    while ((read = std::fread(block, 1, sizeof block, file.get())) > 0) EVP_DigestUpdate(context.get(), block, read);
    if (std::ferror(file.get())) return -1;
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), value, &length);
    static const char* hex = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        digest += hex[value[i] >> 4];
        digest += hex[value[i] & 15];
    }
    return 0;
}

}  // namespace queries
