#include "core/lower_case.hpp"

#include <glib.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace halvern {
namespace {

// A byte that is not part of valid UTF-8, kept apart from every code point.
constexpr gunichar kRawByte = 0x80000000;

constexpr gunichar kCapitalIWithDot = 0x0130;
constexpr gunichar kCapitalSigma = 0x03A3;
constexpr gunichar kSmallSigma = 0x03C3;
constexpr gunichar kFinalSigma = 0x03C2;

struct Range {
  gunichar first;
  gunichar last;
};

// Characters that count as lower or upper case without being cased letters (Unicode's
// Other_Lowercase and Other_Uppercase): ordinal indicators, modifier letters, Roman numerals,
// circled and squared letters.
constexpr Range kOtherCased[] = {
    {0x00AA, 0x00AA},   {0x00BA, 0x00BA},   {0x02B0, 0x02B8},   {0x02C0, 0x02C1},   {0x02E0, 0x02E4},
    {0x0345, 0x0345},   {0x037A, 0x037A},   {0x10FC, 0x10FC},   {0x1D2C, 0x1D6A},   {0x1D78, 0x1D78},
    {0x1D9B, 0x1DBF},   {0x2071, 0x2071},   {0x207F, 0x207F},   {0x2090, 0x209C},   {0x2160, 0x217F},
    {0x24B6, 0x24E9},   {0x2C7C, 0x2C7D},   {0xA69C, 0xA69D},   {0xA770, 0xA770},   {0xA7F2, 0xA7F4},
    {0xA7F8, 0xA7F9},   {0xAB5C, 0xAB5F},   {0xAB69, 0xAB69},   {0x10780, 0x10780}, {0x10783, 0x10785},
    {0x10787, 0x107B0}, {0x107B2, 0x107BA}, {0x1E030, 0x1E06D}, {0x1F130, 0x1F149}, {0x1F150, 0x1F169},
    {0x1F170, 0x1F189},
};

// Case pairs that g_unichar_tolower leaves alone because their capitals are not letters (it maps
// only letters of the upper and title case categories): Roman numerals and circled capitals.
struct Shift {
  gunichar first;
  gunichar last;
  gunichar by;
};
constexpr Shift kCapitalsNotLetters[] = {
    {0x2160, 0x216F, 0x10},  // Ⅰ to Ⅿ: ⅰ to ⅿ
    {0x24B6, 0x24CF, 0x1A},  // Ⓐ to Ⓩ: ⓐ to ⓩ
};

gunichar to_lower(gunichar c) {
  for (const Shift& shift : kCapitalsNotLetters) {
    if (c >= shift.first && c <= shift.last) return c + shift.by;
  }
  // The per-character mapping ignores the locale; g_utf8_strdown does not.
  return g_unichar_tolower(c);
}

// Apostrophes, dots and colons that may stand inside a word (word-break classes MidLetter,
// MidNumLet and Single_Quote).
constexpr gunichar kInsideWord[] = {0x0027, 0x002E, 0x003A, 0x00B7, 0x0387, 0x055F, 0x05F4, 0x2018, 0x2019,
                                    0x2024, 0x2027, 0xFE13, 0xFE52, 0xFE55, 0xFF07, 0xFF0E, 0xFF1A};

bool is_cased(gunichar c) {
  if ((c & kRawByte) != 0) return false;
  switch (g_unichar_type(c)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER: return true;
    default: break;
  }
  return std::any_of(std::begin(kOtherCased), std::end(kOtherCased),
                     [c](const Range& range) { return c >= range.first && c <= range.last; });
}

bool is_case_ignorable(gunichar c) {
  if ((c & kRawByte) != 0) return false;
  switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_MODIFIER_SYMBOL: return true;
    default: break;
  }
  return std::find(std::begin(kInsideWord), std::end(kInsideWord), c) != std::end(kInsideWord);
}

// Whether a cased character comes first, past any case-ignorable ones.
template <class Iterator>
bool cased_follows(Iterator first, Iterator last) {
  for (; first != last; ++first) {
    if (is_cased(*first)) return true;
    if (!is_case_ignorable(*first)) return false;
  }
  return false;
}

// Unicode's Final_Sigma condition: a cased letter before the sigma, none after it.
bool ends_word(const std::vector<gunichar>& text, std::size_t at) {
  const auto here = text.begin() + static_cast<std::ptrdiff_t>(at);
  return cased_follows(std::make_reverse_iterator(here), text.rend()) && !cased_follows(here + 1, text.end());
}

std::vector<gunichar> decode(std::string_view text) {
  std::vector<gunichar> decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const gunichar c =
        byte < 0x80 ? byte : g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
    if (c <= 0x10FFFF) {
      decoded.push_back(c);
      i += static_cast<std::size_t>(g_unichar_to_utf8(c, nullptr));
    } else {
      decoded.push_back(kRawByte | byte);
      ++i;
    }
  }
  return decoded;
}

void append(std::string& out, gunichar c) {
  char bytes[6];
  out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
}

}  // namespace

std::string full_lower_case(std::string_view text) {
  const std::vector<gunichar> decoded = decode(text);
  std::string lowered;
  lowered.reserve(text.size() + 1);
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const gunichar c = decoded[i];
    if ((c & kRawByte) != 0) {
      lowered.push_back(static_cast<char>(c & 0xFF));
    } else if (c == kCapitalIWithDot) {
      lowered.append("i\xCC\x87");  // i, combining dot above
    } else if (c == kCapitalSigma) {
      append(lowered, ends_word(decoded, i) ? kFinalSigma : kSmallSigma);
    } else {
      append(lowered, to_lower(c));
    }
  }
  return lowered;
}

}  // namespace halvern
