// Code pages 437 and 850 (upper halves), Latin-1, and raw bytes.
#include "encoding.h"

#include <cstdint>

namespace sc5host {

namespace {

// clang-format off
constexpr char16_t kCp437[128] = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00A0',
};
// clang-format on

// clang-format off
constexpr char16_t kCp850[128] = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'ø', u'£', u'Ø', u'×', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'®', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'Á', u'Â', u'À', u'©', u'╣', u'║', u'╗', u'╝', u'¢', u'¥', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'ã', u'Ã', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'¤',
    u'ð', u'Ð', u'Ê', u'Ë', u'È', u'ı', u'Í', u'Î', u'Ï', u'┘', u'┌', u'█', u'▄', u'¦', u'Ì', u'▀',
    u'Ó', u'ß', u'Ô', u'Ò', u'õ', u'Õ', u'µ', u'þ', u'Þ', u'Ú', u'Û', u'Ù', u'ý', u'Ý', u'¯', u'´',
    u'\u00AD', u'±', u'‗', u'¾', u'¶', u'§', u'÷', u'¸', u'°', u'¨', u'·', u'¹', u'³', u'²', u'■', u'\u00A0',
};
// clang-format on

void appendCodePoint(std::string& out, char32_t c) {
  // Three bytes are the longest form needed, since callers pass either a char16_t table entry or a
  // single byte, so c stays below 0x10000.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    // The middle six bits. U+2592 becomes E2 96 92: 2 from the top four bits, 0x16 from these and
    // 0x12 from the last six.
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// The match is exact and case-sensitive. When it fails, `encoding` keeps the value the caller gave
// it.
bool encodingByName(std::string_view name, Encoding& encoding) {
  for (const EncodingName& known : kEncodings)
    if (name == known.name) {
      encoding = known.encoding;
      return true;
    }
  return false;
}

void appendUtf8(std::string& out, std::string_view bytes, Encoding encoding) {
  // Raw bytes go through unconverted and unchecked, so the result need not be valid UTF-8.
  if (encoding == Encoding::Raw) {
    out += bytes;
    return;
  }
  for (const char ch : bytes) {
    // char may be signed, and a byte such as 0x82 would then compare as negative and pass for
    // ASCII below.
    const auto byte = static_cast<uint8_t>(ch);
    // The tables hold only the upper halves, so this branch also keeps the index byte - 0x80
    // within 0 to 127.
    if (byte < 0x80) {
      out += ch;
      continue;
    }
    switch (encoding) {
      case Encoding::Cp437: appendCodePoint(out, kCp437[byte - 0x80]); break;
      case Encoding::Cp850: appendCodePoint(out, kCp850[byte - 0x80]); break;
      // Only Latin1 arrives here, Raw having returned above. Its byte values are the code points
      // themselves: 0xE9 is U+00E9, written C3 A9.
      default: appendCodePoint(out, byte); break;
    }
  }
}

size_t utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) return 1;
  // The length a sequence with this lead byte has, and its smallest and
  // largest second byte (no overlong forms, no surrogates, nothing past
  // U+10FFFF).
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;
  // C0 and C1 are left out because they could only spell code points below 0x80, which take one
  // byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 with a second byte below A0 would spell a code point below U+0800, which fits two bytes.
    if (lead == 0xE0) low = 0xA0;
    // ED A0 would begin the surrogates at U+D800.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // F4 90 would already be U+110000.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;  // a continuation byte or a lead byte no sequence has
  }
  // A sequence cut off by the end of the text counts as invalid, and the loop below can index up
  // to length - 1.
  if (text.size() < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<uint8_t>(text[k]);
    // Only the second byte has the narrowed range; later ones may be any continuation byte.
    if (k == 1 ? byte < low || byte > high : byte < 0x80 || byte > 0xBF) return 0;
  }
  return length;
}

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (const size_t length = utf8SequenceLength(text.substr(i)); length > 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // Only one byte is skipped, so that a valid character right after a broken sequence
      // survives: E2 82 41 gives two U+FFFD and then "A".
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string toUtf8(std::string_view bytes, Encoding encoding) {
  std::string out;
  appendUtf8(out, bytes, encoding);
  return out;
}

size_t displayWidth(std::string_view utf8) {
  size_t width = 0;
  // Continuation bytes have the form 10xxxxxx; counting all the others counts each character once,
  // at its lead byte.
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  return width;
}

}  // namespace sc5host
