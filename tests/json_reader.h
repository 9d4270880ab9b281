// A small strict JSON reader for the tests, so that kalk's --json output is checked as what it
// claims to be rather than searched for pieces of text. Strings read back as UTF-8: a \uXXXX
// escape (a surrogate pair for a code point above U+FFFF) as the UTF-8 of its code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalk::Json {

struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object } Type = Kind::Null;
  bool Bool = false;
  double Number = 0;
  std::string String;
  std::vector<Value> Items;
  // An object's members in the order written: names and values side by side.
  std::vector<std::string> Names;
  std::vector<Value> Values;

  // The member of that name, or nullptr (also when this is no object).
  const Value* Find(std::string_view key) const {
    for (size_t i = 0; i < Names.size(); ++i)
      if (Names[i] == key) return &Values[i];
    return nullptr;
  }
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  // The member's text or number; empty or -1 when it is missing or of another kind.
  std::string Text(std::string_view key) const {
    const Value* v = Find(key);
    return v && v->Type == Kind::String ? v->String : std::string();
  }
  long Integer(std::string_view key) const {
    const Value* v = Find(key);
    return v && v->Type == Kind::Number ? static_cast<long>(v->Number) : -1;
  }
};

namespace Detail {

// The length of the well-formed UTF-8 sequence at bytes[i], or 0: the forms of the Unicode
// standard's table of well-formed byte sequences, matched byte range by byte range.
inline size_t WellFormedLength(std::string_view bytes, size_t i) {
  struct Form {
    unsigned char Lead[2];
    unsigned char Second[2];
    size_t Length;
  };
  static const Form forms[] = {
      {{0xC2, 0xDF}, {0x80, 0xBF}, 2}, {{0xE0, 0xE0}, {0xA0, 0xBF}, 3}, {{0xE1, 0xEC}, {0x80, 0xBF}, 3},
      {{0xED, 0xED}, {0x80, 0x9F}, 3}, {{0xEE, 0xEF}, {0x80, 0xBF}, 3}, {{0xF0, 0xF0}, {0x90, 0xBF}, 4},
      {{0xF1, 0xF3}, {0x80, 0xBF}, 4}, {{0xF4, 0xF4}, {0x80, 0x8F}, 4},
  };
  auto within = [](char c, unsigned char low, unsigned char high) {
    return static_cast<unsigned char>(c) >= low && static_cast<unsigned char>(c) <= high;
  };
  if (within(bytes[i], 0x00, 0x7F)) return 1;
  for (const Form& form : forms) {
    if (!within(bytes[i], form.Lead[0], form.Lead[1]) || i + form.Length > bytes.size()) continue;
    bool whole = within(bytes[i + 1], form.Second[0], form.Second[1]);
    for (size_t k = 2; k < form.Length && whole; ++k) whole = within(bytes[i + k], 0x80, 0xBF);
    return whole ? form.Length : 0;
  }
  return 0;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : Text(text) {}

  bool ReadDocument(Value& out) {
    SkipSpace();
    if (!ReadValue(out, 0)) return false;
    SkipSpace();
    return At == Text.size();
  }

 private:
  void SkipSpace() {
    while (At < Text.size() && (Text[At] == ' ' || Text[At] == '\t' || Text[At] == '\n' || Text[At] == '\r'))
      ++At;
  }
  bool Take(char c) {
    if (At < Text.size() && Text[At] == c) {
      ++At;
      return true;
    }
    return false;
  }
  bool TakeWord(std::string_view word) {
    if (Text.substr(At, word.size()) != word) return false;
    At += word.size();
    return true;
  }

  bool ReadValue(Value& out, int depth) {
    if (depth > 64 || At >= Text.size()) return false;
    char c = Text[At];
    if (c == '{') return ReadObject(out, depth);
    if (c == '[') return ReadArray(out, depth);
    if (c == '"') {
      out.Type = Value::Kind::String;
      return ReadString(out.String);
    }
    if (TakeWord("true") || TakeWord("false")) {
      out.Type = Value::Kind::Bool;
      out.Bool = c == 't';
      return true;
    }
    if (TakeWord("null")) {
      out.Type = Value::Kind::Null;
      return true;
    }
    return ReadNumber(out);
  }

  bool ReadObject(Value& out, int depth) {
    out.Type = Value::Kind::Object;
    ++At;
    SkipSpace();
    if (Take('}')) return true;
    for (;;) {
      SkipSpace();
      std::string name;
      Value value;
      if (At >= Text.size() || Text[At] != '"' || !ReadString(name)) return false;
      SkipSpace();
      if (!Take(':')) return false;
      SkipSpace();
      if (!ReadValue(value, depth + 1)) return false;
      out.Names.push_back(std::move(name));
      out.Values.push_back(std::move(value));
      SkipSpace();
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }

  bool ReadArray(Value& out, int depth) {
    out.Type = Value::Kind::Array;
    ++At;
    SkipSpace();
    if (Take(']')) return true;
    for (;;) {
      SkipSpace();
      Value item;
      if (!ReadValue(item, depth + 1)) return false;
      out.Items.push_back(std::move(item));
      SkipSpace();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool ReadHex4(uint32_t& code) {
    if (At + 4 > Text.size()) return false;
    for (int k = 0; k < 4; ++k) {
      int d = HexDigit(Text[At++]);
      if (d < 0) return false;
      code = code << 4 | static_cast<uint32_t>(d);
    }
    return true;
  }

  static void AppendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool ReadString(std::string& out) {
    ++At;  // the opening quote
    while (At < Text.size()) {
      unsigned char c = static_cast<unsigned char>(Text[At++]);
      if (c == '"') return true;
      if (c < 0x20) return false;  // control bytes must be escaped
      if (c >= 0x80) {             // a character of more than one byte, well-formed UTF-8
        const size_t length = WellFormedLength(Text, At - 1);
        if (length == 0) return false;
        out += Text.substr(At - 1, length);
        At += length - 1;
        continue;
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (At >= Text.size()) return false;
      char e = Text[At++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t code = 0;
          if (!ReadHex4(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate first
          if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (!Take('\\') || !Take('u') || !ReadHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(code, out);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  bool ReadNumber(Value& out) {
    size_t begin = At;
    Take('-');
    size_t digits = At;
    while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9') ++At;
    if (At == digits || (Text[digits] == '0' && At - digits > 1)) return false;
    if (Take('.')) {
      size_t fraction = At;
      while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9') ++At;
      if (At == fraction) return false;
    }
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      size_t exponent = At;
      while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9') ++At;
      if (At == exponent) return false;
    }
    out.Type = Value::Kind::Number;
    out.Number = std::stod(std::string(Text.substr(begin, At - begin)));
    return true;
  }

  std::string_view Text;
  size_t At = 0;
};

}  // namespace Detail

// Reads text as one JSON value; false when it is not exactly one well-formed value.
inline bool Parse(std::string_view text, Value& out) {
  out = Value();
  return Detail::Reader(text).ReadDocument(out);
}

// What kalk's JSON string of these bytes reads back as: each well-formed UTF-8 sequence as it
// is, each other byte as U+FFFD.
inline std::string AsWritten(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Detail::WellFormedLength(bytes, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out += bytes.substr(i, length);
      i += length;
    }
  }
  return out;
}

// Reads text as JSON lines: every line (each ended by LF) one value. ok tells whether all were
// well formed and the text ended with a LF.
inline std::vector<Value> ParseLines(std::string_view text, bool& ok) {
  std::vector<Value> values;
  ok = text.empty() || text.back() == '\n';
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    Value value;
    if (!Parse(text.substr(begin, end - begin), value)) ok = false;
    values.push_back(std::move(value));
    begin = end + 1;
  }
  return values;
}

}  // namespace kalk::Json
