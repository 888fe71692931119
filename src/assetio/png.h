// assetio/png.h — a picture of 0x00RRGGBB pixels written as an RGB PNG file.
//
// Contract:
//  * WritePngFile(path, pixels, width, height, stride) writes rows of `width` pixels taken
//    `stride` pixels apart, coded by common/png.h; nothing on success, else the one line of
//    WriteBinaryFile naming the file and the system's reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ket {

std::optional<std::string> WritePngFile(const std::string& path, const uint32_t* pixels,
                                        int32_t width, int32_t height, int32_t stride);

}  // namespace ket
