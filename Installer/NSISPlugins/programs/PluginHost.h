#pragma once
// A host for the installer plug-in, as the installer engine is: it loads the library, builds
// the string stack, calls one export and reads back what the export left on the stack.
// Used by pelzora-setup and by the tests.
#include <cstdint>
#include <string>
#include <vector>

struct StackEntry;

class PluginHost {
public:
    explicit PluginHost(const std::string& libraryPath);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    bool IsLoaded() const { return library_ != nullptr; }
    const std::string& Error() const { return error_; }
    bool HasExport(const std::string& name) const;

    // The engine's bytes per stack text.
    void SetStringSize(int size) { stringSize_ = size; }
    int StringSize() const { return stringSize_; }

    // Values top first. Replaces the stack.
    void SetStack(const std::vector<std::string>& valuesTopFirst);
    std::vector<std::string> Stack() const;
    StackEntry** StackTop() { return &top_; }

    // Calls a stack export with the current stack; false when the export does not exist.
    bool CallStackExport(const std::string& name, bool nullStack = false);
    // The plain exports.
    uint32_t Install(const std::u16string& folder, const std::u16string& inf32, const std::u16string& inf64,
                     const std::u16string& hardwareId);
    uint32_t UninstallDriver(const std::u16string& folder, const std::u16string& hardwareId);
    int InstallIndeoCodec();

private:
    void ClearStack();
    void* Symbol(const std::string& name) const;

    void* library_ = nullptr;
    std::string error_;
    int stringSize_ = 1024;
    StackEntry* top_ = nullptr;
};
