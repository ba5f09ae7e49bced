// The paged result listing that every search shows: legend, column header,
// the matching lines of the BBS list, a More prompt per screen, an end
// prompt.
#pragma once

#include <cstdint>

struct Listing {
  bool (*matches)(const char* line);  // a line as read, in an 80-byte buffer
  int16_t start;                      // rows the header takes: 2, or 3 with a rule above it
  bool rule_above_header;
  const char* more_prompt;
  int answer_colour;  // colour the caller's answer to More is typed in
};

// Lists the matching lines of the open BBS list `fp`, then closes it. Ends
// the program when the session must end at a More prompt.
void run_listing(const Listing& listing);

// Opens the BBS list into `fp`; false when it cannot be opened.
bool open_bbs_list();

constexpr const char* kMorePrompt = "More: (Y)es or (N)o (Enter)=Yes:";
constexpr const char* kMorePromptBlank = "More: (Y)es or (N)o (Enter)=Yes: ";
constexpr const char* kScanning = "Scanning \"BBSROLL BBS List\"....";
