#pragma once
// A small streaming JSON reader for the configuration file: the record readers pull tokens from
// it, so errors name the exact field and carry the position where they were noticed.
//
// Positions are "line L column C": 1-based line, and the column in bytes of the character at
// fault. At the end of the text the position is that of the last character (column 0 on an empty
// line, hence "line 1 column 0" for an empty text). Scalars that have the wrong type are read
// first, so the error points at their last character; a wrong array or object points at its
// opening bracket; a missing field or a short array at the closing one.
//
// Every reading function returns false after recording the first error; nothing is thrown.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace halvern {

// " at line L column C" for the byte at the end of the first `consumed` bytes of `text`.
std::string position_in_text(std::string_view text, std::size_t consumed);

class JsonTextReader {
 public:
  explicit JsonTextReader(std::string_view text) : text_(text) {}

  // Skips white space and returns the next byte without taking it; nullopt at the end.
  std::optional<char> peek();
  // Takes one byte (the one just peeked).
  void eat() { ++index_; }

  // Reads a string whose opening quote was just taken.
  bool read_string_body(std::string& out);
  // Reads the rest of a literal after its first letter ("ull" of null).
  bool read_literal_rest(std::string_view rest);
  // Reads any well-formed value and drops it (unknown keys).
  bool skip_value();
  // Reads the value at hand and fails with "invalid type: <found>, expected <expected>".
  bool fail_invalid_type(std::string_view expected);

  // Array and object steps. next_element/next_key answer whether one more element or key follows;
  // on false, error() tells whether the list simply ended.
  bool next_element(bool& first);
  bool next_key(bool& first, std::string& key);
  bool read_colon();
  // The closing bracket of an array whose positions are all read.
  bool end_array();
  // After the last value: only white space may follow.
  bool end_of_text();

  // Failures at the next byte, or at the last byte taken.
  bool fail_at_next(std::string_view message);
  bool fail_at_last(std::string_view message);

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  std::optional<char> peek_raw() const;  // without skipping white space
  std::optional<char> next_byte();
  bool fail_at(std::size_t consumed, std::string_view message);
  bool read_number(std::string* description);
  bool read_hex4(unsigned& code);
  bool read_escape(std::string& out);
  bool read_utf8_tail(unsigned char lead, std::string& out);

  std::string_view text_;
  std::size_t index_ = 0;
  std::string error_;
};

}  // namespace halvern
