// common/png.h — pictures written as PNG files: the one place that codes PNG.
//
// Contract:
//  * WritePng(path, width, height, rgb) writes width x height pixels given as 3 bytes each
//    (red, green, blue), row after row without gaps, as an 8-bit RGB PNG file. Nothing on
//    success; else one line naming the file and the reason, as common/files.h words it
//    ("cannot write 'x.png': No such file or directory"). Pixels that do not fill exactly
//    width x height (or a size of 0) are refused, not read past.
//  * The same pixels always give the same bytes (stb's encoder at its default settings,
//    compiled into this library alone, its functions private to it, so no other copy of
//    stb in a program that links ket can clash with it).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ket {

std::optional<std::string> WritePng(const std::string& path, int32_t width, int32_t height,
                                    std::span<const uint8_t> rgb);

}  // namespace ket
