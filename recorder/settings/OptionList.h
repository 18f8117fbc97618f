#pragma once
// The option file's values in memory: name/value texts in file order. A text value is kept
// between double quotes, a number as signed decimal text. Names compare case-insensitively;
// the first match wins. The user-interface thread only.
#include <list>
#include <string>

struct OptionFileEntry {
    std::string name;
    std::string value;
};

class OptionList {
public:
    // Appends a copy of both texts.
    void Add(const std::string& name, const std::string& value);
    // The first entry of that name, or null.
    OptionFileEntry* Find(const std::string& name);
    const OptionFileEntry* Find(const std::string& name) const;
    void SetValue(OptionFileEntry& entry, const std::string& value);
    void Unlink(OptionFileEntry& entry);
    void Clear();

    const std::list<OptionFileEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::list<OptionFileEntry> entries_;
};
