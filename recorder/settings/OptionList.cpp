#include "recorder/settings/OptionList.h"

#include <strings.h>

#include <algorithm>

void OptionList::Add(const std::string& name, const std::string& value) { entries_.push_back({name, value}); }

OptionFileEntry* OptionList::Find(const std::string& name) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const OptionFileEntry& entry) { return ::strcasecmp(entry.name.c_str(), name.c_str()) == 0; });
    return found == entries_.end() ? nullptr : &*found;
}

const OptionFileEntry* OptionList::Find(const std::string& name) const {
    return const_cast<OptionList*>(this)->Find(name);
}

void OptionList::SetValue(OptionFileEntry& entry, const std::string& value) { entry.value = value; }

void OptionList::Unlink(OptionFileEntry& entry) {
    entries_.remove_if([&](const OptionFileEntry& candidate) { return &candidate == &entry; });
}

void OptionList::Clear() { entries_.clear(); }
