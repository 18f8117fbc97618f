#pragma once
// The typed settings store that stands in for the registry. A key is a folder; its values
// live in one text file "values.reg" in the export syntax:
//   "name"=dword:0000000a   "name"="text"   "name"=hex:01,02   "name"=hex(b):..  (qword)
// Roots: the current user's keys under $XDG_CONFIG_HOME/registry/, the machine's under
// /etc/xdg/registry/ (or $PELZORA_SYSTEM_REGISTRY when set, for tests and staged installs).
// Key paths use "\\" or "/" between names; names compare case-insensitively, as the
// registry's do. Files are written safely (temporary file, then rename).
//
// The calls keep the registry's semantics that callers rely on: the value type comes out,
// lengths are in bytes (a string's includes its terminating NUL), a buffer that is too
// small gives kMoreData with the needed size, and a key asked for with write access where
// the user may only read is opened read-only. Any thread may use a key it owns; two keys
// on the same path in two threads or processes each see whole files only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace registry {

enum class Root { CurrentUser, LocalMachine };

enum ValueType : uint32_t {
    kTypeNone = 0,
    kTypeString = 1,        // REG_SZ, UTF-8 text
    kTypeExpandString = 2,  // REG_EXPAND_SZ
    kTypeBinary = 3,        // REG_BINARY
    kTypeDword = 4,         // REG_DWORD, little-endian
    kTypeMultiString = 7,   // REG_MULTI_SZ
    kTypeQword = 11,        // REG_QWORD
};

// Results, with the registry's values.
constexpr int32_t kSuccess = 0;
constexpr int32_t kFileNotFound = 2;
constexpr int32_t kAccessDenied = 5;
constexpr int32_t kInvalidData = 13;
constexpr int32_t kInvalidParameter = 87;
constexpr int32_t kMoreData = 234;
constexpr int32_t kNoMoreItems = 259;

// The folder a root lives in.
std::string RootFolder(Root root);

class RegistryKey {
public:
    RegistryKey() = default;

    // Opens an existing key. With write access asked where the files are not writable,
    // the key opens read-only (isWritable() tells) and writes give kAccessDenied.
    int32_t open(Root root, const std::string& path, bool writeAccess = false);
    // Opens the key, creating it and its parents when missing.
    int32_t create(Root root, const std::string& path);
    void close();

    bool isOpen() const { return !folder_.empty(); }
    bool isWritable() const { return writable_; }
    const std::string& folder() const { return folder_; }

    // Reads a value. `type` may be null; `data` may be null to ask for the size only.
    // On entry *size is the buffer's size in bytes; on return the value's size. A short
    // buffer gives kMoreData (the buffer is left as it was).
    int32_t queryValue(const std::string& name, uint32_t* type, void* data, uint32_t* size) const;
    int32_t setValue(const std::string& name, uint32_t type, const void* data, uint32_t size);
    int32_t deleteValue(const std::string& name);
    // The index-th value in name order; kNoMoreItems past the end.
    int32_t enumValue(uint32_t index, std::string* name, uint32_t* type) const;
    std::vector<std::string> valueNames() const;
    std::vector<std::string> subKeyNames() const;

    // Conveniences over queryValue/setValue. The getters give nothing when the value is
    // missing or of another type.
    std::optional<uint32_t> getDword(const std::string& name) const;
    std::optional<std::string> getString(const std::string& name) const;
    int32_t setDword(const std::string& name, uint32_t value);
    int32_t setString(const std::string& name, const std::string& value);

    // Removes a key with its values and subkeys.
    static int32_t deleteKey(Root root, const std::string& path);

private:
    std::string folder_;
    Root root_ = Root::CurrentUser;
    bool writable_ = false;
};

}  // namespace registry
