// picture/picture.h — an integer-only decoder for intra-coded MPEG-1 video pictures.
//
// Contract:
//  * DecodePicture(width, height, stream) decodes the first picture of an MPEG-1 video
//    elementary stream that lies whole in memory into a newly allocated block of
//    width x height pixels 0x00RRGGBB (row-major, pitch width), which the caller releases
//    with std::free. It is meant for the show's own embedded streams: it trusts the stream
//    to end with a sequence_end_code, takes no length and reads nothing beyond that code
//    (whose first occurrence it looks for before decoding).
//  * DecodePicture(width, height, stream, length) is the form for streams from outside:
//    bytes at and beyond `length` read as 0 and the start-code search stops there, so no
//    input makes it read outside [stream, stream + length), write outside the block, loop
//    forever or overflow. Valid streams decode exactly as with the trusted form.
//  * DecodePicture(width, height, stream, length, range) is the bounded form with a choice
//    of how the decoded YCbCr maps to RGB. ColourRange::Full (what the other forms use)
//    takes every component over 0..255; ColourRange::Limited is studio range, luminance
//    16..235 and chrominance 16..240 stretched onto 0..255, as ordinary MPEG-1 video is
//    coded. The range changes only the final colour conversion.
//  * Every form clears the block to black first and returns it even when the stream is
//    refused or breaks off (a refused stream gives a black picture; a broken one keeps the
//    macroblocks placed before the fault). A stream whose macroblock grid is larger than
//    the block is refused. They return null only when width or height is not positive or
//    the allocation fails. DecodedMacroblocks() then tells how many macroblocks the decode
//    placed: the whole grid, (width + 15) / 16 x (height + 15) / 16, for a complete picture.
//  * ReadPictureHeaders(stream, length, headers) reads the headers of a stream from outside
//    (bounded as above) without decoding it: true, with the picture's size, when the stream
//    has the accepted form and a picture of at least one pixel.
//  * Accepted form: a sequence header at byte 0 (optionally loading the intra matrix),
//    then only group-of-pictures headers and user data, one I-picture, user data, and
//    slices of intra macroblocks, each with macroblock_address_increment 1. The final
//    pixels are the standard's.
//  * Every call starts from the stream it is given: no earlier call changes a result. The
//    decoder's working state belongs to the calling thread: one picture at a time per
//    thread, not re-entrant, and threads decode side by side without sharing anything.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ket {

// The bounded decoder reads at most this many bytes, so that every bit position stays far
// inside the 32-bit signed bit position of its reader; bytes beyond it read as 0.
inline constexpr size_t kMaxStreamBytes = size_t{1} << 27;

enum class ColourRange { Full, Limited };

struct PictureHeaders {
  int32_t Width = 0;  // horizontal_size of the sequence header
  int32_t Height = 0;
};

uint32_t* DecodePicture(int32_t width, int32_t height, const uint8_t* stream);
uint32_t* DecodePicture(int32_t width, int32_t height, const uint8_t* stream, size_t length);
uint32_t* DecodePicture(int32_t width, int32_t height, const uint8_t* stream, size_t length,
                        ColourRange range);
int32_t DecodedMacroblocks();
bool ReadPictureHeaders(const uint8_t* stream, size_t length, PictureHeaders& headers);

}  // namespace ket
