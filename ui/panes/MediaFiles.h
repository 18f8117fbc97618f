#pragma once
// The movie and picture files the panes open: their extensions (the whole text after the
// last dot, any case), the open dialog's filters, and a folder's files of one kind. Any
// thread.
#include <set>
#include <string>
#include <vector>

#include <QStringList>

namespace mediafiles {

// Lower case: avi, mpeg, wmv, mpg and the containers played here; png, jpg, bmp, gif.
const std::set<std::string>& MovieExtensions();
const std::set<std::string>& PictureExtensions();
QStringList MovieFilters();
QStringList PictureFilters();
// The extension of a name in lower case; "" without a dot.
std::string LowerExtension(const std::string& name);
// The folder's files with one of the extensions, as full paths in name order: not folders,
// not hidden (a name starting with a dot), not recursive.
std::vector<std::string> FilesInFolder(const std::string& folder, const std::set<std::string>& extensions);

}  // namespace mediafiles
