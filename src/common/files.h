// common/files.h — reading and writing whole files, with messages a person can act on.
//
// Every path a ket program holds is a std::string in UTF-8, whatever the system: on Windows
// the narrow file calls would read it in the ANSI code page, which cannot name a folder such
// as "日本", so every file a program opens goes through OpenFile and every std::filesystem
// path is made and shown through FilePath and PathText.
//
// Contract:
//  * The functions that read, write or create return nothing on success, else one line
//    naming the path and the system's reason ("cannot read 'x.png': No such file or
//    directory"). A folder given where a file is meant fails with "Is a directory", for
//    reading and writing alike.
//  * ReadBinaryFile(path, bytes) replaces bytes with the whole file.
//  * WriteBinaryFile(path, bytes) writes the whole file, creating its missing folders first,
//    a full disk included in the check.
//  * MakeFolders(path) creates the folder and its missing parents; an existing folder is
//    fine, an existing file of that name is not.
//  * ExtensionError(path, what, extensions) refuses a file name whose extension (compared
//    without regard to case) is none of the allowed ones, so that one format's bytes never
//    land under another format's name: "'x.jpg' is not a PNG file name (use .png)". A name
//    without an extension is accepted.
//  * MakeParentFolders(path) creates the missing folders a file at `path` needs, so any
//    file a program writes may name folders that do not exist yet; nothing when they exist
//    already or the path names no folder.
//  * OpenFile(path, mode) is std::fopen for a UTF-8 path (on Windows _wfopen of its UTF-16
//    form): nullptr and errno on failure.
//  * FilePath(text) is the std::filesystem::path a UTF-8 text names; PathText(path) is its
//    UTF-8 text, the form messages show and the functions here take.
//  * RemoveFile(path) removes a file if there is one; true when it did.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ket {

std::FILE* OpenFile(const std::string& path, const char* mode);
std::filesystem::path FilePath(std::string_view text);
std::string PathText(const std::filesystem::path& path);
bool RemoveFile(const std::string& path);
std::optional<std::string> MakeParentFolders(const std::string& path);

std::optional<std::string> ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes);
std::optional<std::string> WriteBinaryFile(const std::string& path, std::span<const uint8_t> bytes);
std::optional<std::string> MakeFolders(const std::string& path);
std::optional<std::string> ExtensionError(const std::string& path, std::string_view what,
                                          std::initializer_list<std::string_view> extensions);

}  // namespace ket
