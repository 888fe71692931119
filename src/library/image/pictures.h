// library/image/pictures.h — run-length pictures, colour blending and resampling.
//
// Contract:
//  * Pictures are blocks of 32-bit pixels, row-major with no gap between rows, from
//    std::malloc; the caller owns every block returned here and releases it with std::free.
//  * DecodeRunLength(data, length, width, height): PCX-style run-length data of an 8-bit
//    single-plane image. The first 128 bytes (the header) are skipped; each scan line holds
//    exactly width pixels. A byte 0xC0..0xFF is a run (count = low six bits, the next byte
//    is the value), any other byte is one pixel; the part of a run past the row's end is
//    dropped. A value g becomes the grey pixel g * 0x01010101 (top byte included). Bytes
//    at or past `length` read as 0, so truncated data gives a defined picture and nothing
//    past the data is read. Returns nullptr when width or height is not positive or the
//    block cannot be allocated.
//  * LerpColour(a, b, t): each of the four bytes becomes trunc((1 - t) * b + t * a): b at
//    t = 0, a at t = 1. No clamping: callers keep t within 0..1.
//  * ResamplePicture(source, srcWidth, srcHeight, dstWidth, dstHeight): a new block holding
//    the bilinear resample of the srcWidth x srcHeight picture `source` (pitch srcWidth) at
//    dstWidth x dstHeight. Samples that would fall past the source's end read its last row
//    (and last pixel) again. It reads only the source, so any thread may call it. Caller
//    limits (asserted in debug builds): source set, all four sizes positive. Returns
//    nullptr if the block cannot be allocated.
//  * ResamplePicture(slot, srcWidth, srcHeight, dstWidth, dstHeight): replaces
//    Screen.PictureTable[slot] (a srcWidth x srcHeight picture) by a bilinear resample at
//    dstWidth x dstHeight, frees the old block and returns the new one. Samples that would
//    fall past the source's end read its last row (and last pixel) again. Caller limits
//    (asserted in debug builds): 0 <= slot < 32, the slot holds a picture, all four sizes
//    positive. Returns nullptr (and leaves the slot alone) if the new block cannot be
//    allocated.
//  * CopyWords(source, destination, byteCount): copies (byteCount / 4) - 1 words in
//    increasing address order (so an overlapping copy forward repeats the first words).
//    byteCount must be at least 8 (asserted in debug builds); below 8 nothing is copied.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ket {

uint32_t* DecodeRunLength(const uint8_t* data, size_t length, int32_t width, int32_t height);

uint32_t LerpColour(uint32_t a, uint32_t b, float t);

uint32_t* ResamplePicture(const uint32_t* source, int32_t srcWidth, int32_t srcHeight,
                          int32_t dstWidth, int32_t dstHeight);
uint32_t* ResamplePicture(int32_t slot, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                          int32_t dstHeight);

void CopyWords(const uint32_t* source, uint32_t* destination, uint32_t byteCount);

}  // namespace ket
