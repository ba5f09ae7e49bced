// Text helpers for tests: a text that must hold another, how often it holds
// it, lines joined with their ends and split at them, and a CR LF text
// turned into LF alone.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

inline void expect_in(const std::string& text, const std::string& what) {
  EXPECT_NE(text.find(what), std::string::npos) << "no \"" << what << "\" in:\n" << text;
}

// How many times `what` stands in `text`, overlaps counted.
inline int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each line followed by `end`.
inline std::string lines_text(const std::vector<std::string>& lines,
                              const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// The lines that end with `end` (a last piece without one is left out).
inline std::vector<std::string> lines_of(const std::string& text, const std::string& end = "\r\n") {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
    lines.push_back(text.substr(start, at - start));
  }
  return lines;
}

// The same text with LF line ends: each CR LF becomes LF; a CR alone stays.
inline std::string lf_only(const std::string& crlf_text) {
  std::string text;
  for (size_t i = 0; i < crlf_text.size(); ++i) {
    if (crlf_text[i] == '\r' && i + 1 < crlf_text.size() && crlf_text[i + 1] == '\n') continue;
    text.push_back(crlf_text[i]);
  }
  return text;
}

}  // namespace testing_support
