#pragma once
// The automation service asked with gdbus, as a script would: a member with its arguments in
// GVariant text, a property read or set. Each returns gdbus's output (errors included).
// The test's thread.
#include <string>

namespace buscalls {

// The command line up to the member's name.
inline const std::string kCall =
    "gdbus call --session --dest Zorvex2.Application --object-path /Application --method ";

std::string Call(const std::string& member, const std::string& arguments = {});
std::string Get(const std::string& property);
// `value` in GVariant text; it goes as a variant.
std::string Set(const std::string& property, const std::string& value);

}  // namespace buscalls
