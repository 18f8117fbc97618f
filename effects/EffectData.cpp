#include "effects/EffectData.h"

#include <fstream>

#include "app/LogFile.h"
#include "app/Utilities.h"

std::string DefaultEffectDataFolder() { return GetParentFolder(GetAppFolderNoBackslash()) + "data/"; }

bool ReadEffectTable(const std::string& effectName, const std::string& path, size_t size, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> read(size);
    if (file) file.read(reinterpret_cast<char*>(read.data()), std::streamsize(size));
    if (!file || size_t(file.gcount()) != size) {
        g_LogFile.PrintLevel(0, "Effect %s: the table %s is missing or shorter than %zu bytes.\n", effectName.c_str(),
                             path.c_str(), size);
        return false;
    }
    bytes = std::move(read);
    return true;
}
