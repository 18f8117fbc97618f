#pragma once
// Reads a skin class file ("class.xml") with its chain of base classes into a property map.
//
//   <class base_class="/common/class.xml">
//     <prop name="topleft_normal" val="./tl.png"/>
//     ...
//   </class>
//
// The base class is read first; a name keeps the first value it gets, so a class can add
// properties to its base but not change them. Values starting with "./" name a file beside
// the class file, values starting with "/" one under the images folder; every "\" in a value
// becomes "/". The file is parsed as every XML file of the program is (app/XmlParsingText.h).
// One reader per load; GUI thread (or one thread at a time).
#include <map>
#include <string>

class SkinClassReader {
public:
    // Base classes followed at most; a longer chain (or a loop) fails with 1.
    static constexpr int kMaxBaseDepth = 16;

    // 0 read; 1 the file (or a base class) cannot be read or parsed; 2 no "class" element.
    int Load(const std::string& classPath, const std::string& imagesFolder);
    // The value stored under exactly that name, else the default.
    std::string GetProperty(const std::string& name, const std::string& defaultValue) const;
    // A value as a path: "./x" beside the class file, "/x" under the images folder.
    std::string ResolvePath(const std::string& value) const;
    const std::map<std::string, std::string>& Properties() const { return properties_; }

private:
    int Load(const std::string& classPath, const std::string& imagesFolder, int depth);

    std::string path_;
    std::string imagesFolder_;
    std::map<std::string, std::string> properties_;
};
