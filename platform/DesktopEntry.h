#pragma once
// Desktop Entry files (.desktop) and the quoting of their Exec lines. An argument is put in
// double quotes with `"`, `` ` ``, `$` and `\` escaped by a backslash and `%` doubled; the
// string rules then double every backslash once more. A text with a control character
// cannot be written and is refused. Any thread.
#include <optional>
#include <string>
#include <vector>

class DesktopEntry {
public:
    static bool HasControlCharacter(const std::string& text);
    // One Exec argument, quoted; nothing when the text holds a control character.
    static std::optional<std::string> QuoteExecArgument(const std::string& argument);
    // A command line of quoted arguments for an Exec key; nothing when one is refused.
    static std::optional<std::string> ExecLine(const std::vector<std::string>& arguments);
    // A file: URL for a local path (percent-encoded).
    static std::string FileUrl(const std::string& path);

    // An application entry running `execLine` (listed in `categories`, "AudioVideo;Video;"
    // style; none when empty), or a link entry opening `url`.
    static std::string Application(const std::string& name, const std::string& execLine,
                                   const std::string& categories);
    static std::string Link(const std::string& name, const std::string& url);

private:
    static std::string EscapeString(const std::string& text);
};
