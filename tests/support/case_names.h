// Readable names for the cases of parameterised tests, so that a failure says
// which case failed: gtest takes letters, digits and underscores.
#pragma once

#include <cctype>
#include <string>

namespace testing_support {

// A text as a case name: letters and digits kept, anything else an
// underscore; "Null" and "Empty" for no text at all.
inline std::string readable_name(const char* text) {
  if (!text) return "Null";
  std::string name;
  for (const char* p = text; *p; ++p) {
    name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
  }
  return name.empty() ? "Empty" : name;
}

}  // namespace testing_support
