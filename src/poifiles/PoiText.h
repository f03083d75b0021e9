#pragma once

#include "common/TextCodec.h"
#include "poifiles/TPOIStruct.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Small text routines the POI readers share. They work on UTF-8 and run in time linear
// in their input, whatever the input: a reader must never hang on a hostile file.
namespace ardelon::poitext {

// Removes blanks and control characters (every code up to U+0020) at both ends.
std::string_view trimBlanks(std::string_view text);
// Removes spaces (U+0020 only; tabs stay) at both ends.
std::string_view trimSpaces(std::string_view text);

// Decodes a whole file with the configured encoding. A byte-order mark of exactly that
// encoding is skipped; any other leading bytes are text like the rest.
std::string decodeWithEncoding(std::string_view bytes, const TextCodec& codec);

// The same decoding piece by piece, so a large file never exists a second time as one
// decoded text: calls piece(text, end) for consecutive pieces of about `pieceBytes`
// bytes, `end` being the offset in `bytes` the piece reaches. The pieces joined are
// decodeWithEncoding(bytes, codec) (an invalid sequence cut by a piece boundary may give
// its replacement characters in another grouping). Pieces never split a character and,
// with `atLineEnds`, end only after a line break (never between CR and LF), so a piece
// holds whole lines; a line longer than a piece makes a longer piece. UTF-16 and UTF-7
// cannot be cut on bytes: they are decoded whole and handed on in pieces of that text.
// With `atLineEnds` and a `longLine` handler, a line of more than `maxLineBytes` bytes is
// never decoded or copied: the pieces before it are handed on, then longLine() is called
// (it throws).
using DecodedPiece = std::function<void(std::string_view text, std::size_t end)>;
void decodeInPieces(std::string_view bytes, const TextCodec& codec, bool atLineEnds, const DecodedPiece& piece,
                    std::size_t pieceBytes = 256 * 1024, std::size_t maxLineBytes = 0,
                    const std::function<void()>& longLine = {});

// Whether some line of the text holds "<?xml", later `encoding="UTF-8"` (any case of
// "utf"), and later "?>", i.e. whether the regular expression
// <\?xml.*encoding="[Uu][Tt][Ff]-8".*\?> finds a match when "." stops at line breaks.
// Written out by hand so a file with one endless line costs one pass, not a backtracking
// search per candidate.
bool declaresUtf8(std::string_view text);
// The same decision for a whole file before it is decoded, i.e. declaresUtf8 of
// decodeWithEncoding(bytes, codec), taken on the bytes themselves where that gives the
// same answer: UTF-8, ASCII and single-byte code pages. Empty for other encodings.
// Spares a large file one complete decoding when the declaration overrides the setting.
std::optional<bool> declaresUtf8Undecoded(std::string_view bytes, const TextCodec& codec);

// The characters of a single-byte code page (our ANSI or ASCII), byte by byte, in UTF-8:
// decoding with this table gives what the codec gives, without a converter per text.
// Empty for other encodings and for code pages with characters of more than one byte.
std::optional<std::array<std::string, 256>> singleByteCharacters(const TextCodec& codec);
std::string decodeSingleByte(std::string_view bytes, const std::array<std::string, 256>& table);

// Replaces every markup tag together with the white space after it by ", " - the
// regular expression <[^>]*>\s* - in one pass.
std::string replaceMarkupTags(std::string_view text);
// Removes the runs of ", " that end a line (or the text) - the expression (, )*$ with
// "$" at every line break.
std::string removeTrailingCommaRuns(std::string_view text);

// Formats hundred-thousandths of a degree as "#.000000": six decimals, a point whatever
// the locale, and no zero before the point (150 gives ".001500", -50 "-.000500").
std::string formatOv2Coordinate(std::int32_t hundredThousandths);

// No POI text field is longer: a name, street or phone number has no use for more, and a
// file with a gigabyte on one line must be refused before it is copied field by field.
inline constexpr std::size_t kMaxFieldBytes = 64 * 1024;
// The refusal of a file with a longer field, naming the line (text files) or the byte
// offset of the record (OV2).
[[noreturn]] void fieldTooLongInLine(long long line);
// A line far longer than any record of its format may be: refused before it is copied.
inline constexpr std::size_t kMaxLineBytes = 1u << 20;
[[noreturn]] void lineTooLong(long long line);
[[noreturn]] void fieldTooLongAtByte(long long offset);

} // namespace ardelon::poitext
