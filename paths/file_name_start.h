// Where a path's file name starts, and the folder before it: for the naming of new files in rom/
// and the file layer of driver/, which both split a path into its directory and its file name.
#pragma once

#include <string>

// The index of the first character of the file name in `path`: 0 when it has no directory. With
// `windowsPaths`, "\" separates directories too and a drive prefix such as "C:" counts as one.
inline std::string::size_type FileNameStart(const std::string& path, bool windowsPaths) {
  const std::string::size_type last = path.find_last_of(windowsPaths ? "/\\:" : "/");
  return last == std::string::npos ? 0 : last + 1;
}

// The folder of `path` with its last separator ("" when it has none), so that the folder and a
// file name make a path again by being put together.
inline std::string FolderOf(const std::string& path, bool windowsPaths) {
  return path.substr(0, FileNameStart(path, windowsPaths));
}
