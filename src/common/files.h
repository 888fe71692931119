// common/files.h — reading and writing whole files, with messages a person can act on.
//
// Contract:
//  * Every function returns nothing on success, else one line naming the path and the
//    system's reason ("cannot read 'x.png': No such file or directory"). A folder given
//    where a file is meant fails with "Is a directory", for reading and writing alike.
//  * ReadBinaryFile(path, bytes) replaces bytes with the whole file.
//  * WriteBinaryFile(path, bytes) writes the whole file, a full disk included in the check.
//  * MakeFolders(path) creates the folder and its missing parents; an existing folder is
//    fine, an existing file of that name is not.
//  * ExtensionError(path, what, extensions) refuses a file name whose extension (compared
//    without regard to case) is none of the allowed ones, so that one format's bytes never
//    land under another format's name: "'x.jpg' is not a PNG file name (use .png)". A name
//    without an extension is accepted.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ket {

std::optional<std::string> ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes);
std::optional<std::string> WriteBinaryFile(const std::string& path, std::span<const uint8_t> bytes);
std::optional<std::string> MakeFolders(const std::string& path);
std::optional<std::string> ExtensionError(const std::string& path, std::string_view what,
                                          std::initializer_list<std::string_view> extensions);

}  // namespace ket
