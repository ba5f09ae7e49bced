// Prompts with a default, and the More question of paged output.
#include <cstring>

#include "doorlib/door.h"

void prompt_def(const char* prompt, const char* default_text) {
  const int saved = get_local_attr();
  color(14);
  s_puts(prompt);
  color(10);
  s_puts(default_text);
  color(saved);
}

void get_def(const char* prompt, const char* default_text) {
  prompt_def(prompt, default_text);
  get_cmdline();
}

void get_defn(const char* prompt, const char* default_text) {
  prompt_def(prompt, default_text);
  s_puts("(Enter=none)? ");
  get_cmdline();
}

void get_defen(const char* prompt) {
  prompt_def(prompt, "(Enter=none)? ");
  get_cmdline();
}

void get_defyn(const char* prompt, int default_yes) {
  prompt_def(prompt, default_yes ? "(Enter=yes) " : "(Enter=no) ");
  get_cmdline();
}

// 0 non-stop, 1 go on, 2 stop. The question and the answer are erased.
int nomore() {
  get_def("More: ", " (Enter) or (Y)es, (N)o, (NS)nonstop? ");
  back_space(static_cast<int>(std::strlen(cmdline)) + 61);
  if (std::strncmp(cmdline, "NS", 2) == 0) return 0;
  if (!get_nextpar()) return 1;
  return par[0] == 'N' ? 2 : 1;
}
