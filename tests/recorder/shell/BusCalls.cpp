#include "tests/recorder/shell/BusCalls.h"

#include "tests/common/TestSupport.h"

namespace buscalls {
namespace {

std::string Run(const std::string& command) {
    std::string out;
    testsupport::RunCommand(kCall + command + " 2>&1", &out);
    return out;
}

}  // namespace

std::string Call(const std::string& member, const std::string& arguments) {
    return Run("Zorvex2.Application." + member + " " + arguments);
}

std::string Get(const std::string& property) {
    return Run("org.freedesktop.DBus.Properties.Get Zorvex2.Application " + property);
}

std::string Set(const std::string& property, const std::string& value) {
    return Run("org.freedesktop.DBus.Properties.Set Zorvex2.Application " + property + " \"<" + value + ">\"");
}

}  // namespace buscalls
