#pragma once
// The main program's command line. An option is the exact first argument after the program
// (case-sensitive) with exactly its number of arguments, the program included:
//   pelzora --compile <source folder> <target folder>   pack effect folders, no window
//   pelzora --silent                                     start hidden; a running copy is left alone
//   pelzora --effect <package>                           open a package, in the running copy if any
// The single-dash forms (-compile, ...) are the same options; anything else is a normal start.
#include <string>
#include <vector>

struct CommandLine {
    enum class Mode { Normal, Compile, Silent, Effect };

    Mode mode = Mode::Normal;
    std::string source;   // --compile
    std::string target;   // --compile
    std::string package;  // --effect, as given

    // `arguments` starts with the program itself. Any thread.
    static CommandLine Parse(const std::vector<std::string>& arguments);
};
