#pragma once

#include <string>
#include <string_view>

// The tools' own texts are Shift_JIS, as the set's software speaks; a
// stream that reads UTF-8 gets them converted.

enum class TextEncoding { shiftJis, utf8 };

// What the user asked for with --encoding: `automatic` lets each stream
// decide for itself (see message_output.h).
enum class EncodingChoice { automatic, shiftJis, utf8 };

// "auto", "shift_jis" or "utf-8" (also "sjis", "utf8", any case); false
// for anything else, `choice` then unchanged.
bool parseEncodingChoice(const char* text, EncodingChoice& choice);

// The Shift_JIS `text` in UTF-8. ASCII bytes stay as they are; the
// two-byte characters the tools' texts use (punctuation, full-width letters
// and digits, hiragana, katakana and the kanji in shiftJisKanji) and the
// half-width katakana are converted; any other byte or pair becomes U+FFFD.
std::string shiftJisToUtf8(std::string_view text);

// Whether every character of `text` is one shiftJisToUtf8 converts: what a
// test holds each of the tools' texts to.
bool convertsWhole(std::string_view text);
