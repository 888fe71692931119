// common/version.h — which ket this is, and where it keeps the files it reads.
//
// Contract:
//  * KetVersion() is the project's version ("0.9.0"), the same for every program of one
//    build; programs print it for --version.
//  * DataFolders() lists, in search order, the folders a program looks in for a data file
//    named without a folder (the show's music, ket-capture's default module): the working
//    directory first, then the data folder installed beside the program, found from the
//    program's own location (<bin>/../share/ket), so an installed tree can be moved and
//    still finds its data. On Windows the program's own folder takes that place (the zip
//    puts the data beside the .exe files), and <bin>/../share/ket follows only where it
//    exists. Folders from the program's location are missing where it is unknown.
//  * DataFoldersShown() is that list as a sentence shows it ("the working directory and
//    /usr/share/ket"), for messages that say where a file was looked for.
//  * ProgramFileName(program): how another program of the same install is named to a user,
//    "ket-capture" (on Windows "ket-capture.exe"), for help and messages that point to it.
//  * FindDataFile(name) is the first folder's name that exists as a regular file, or an
//    empty path when none does. Names with a folder part are returned unchanged when they
//    exist, and never searched for.
//  * ShowDataFolders(show) and FindShowDataFile(name, show) do the same for a show of one's
//    own (ket_add_show in the CMake package), whose data is copied beside its program in
//    the build tree and installed into <bin>/../share/SHOW: the working directory, the
//    program's own folder, then <bin>/../share/SHOW. No build path is compiled in, so the
//    program finds its music wherever its build or its install tree is moved.
//    ShowDataFoldersShown(show) lists them as DataFoldersShown does.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ket {

std::string_view KetVersion();

std::vector<std::filesystem::path> DataFolders();

std::string DataFoldersShown();

std::string ProgramFileName(std::string_view program);

std::filesystem::path FindDataFile(std::string_view name);

std::vector<std::filesystem::path> ShowDataFolders(std::string_view show);

std::string ShowDataFoldersShown(std::string_view show);

std::filesystem::path FindShowDataFile(std::string_view name, std::string_view show);

}  // namespace ket
