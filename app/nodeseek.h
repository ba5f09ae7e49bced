// NODESEEK, the application: a searchable directory of bulletin boards,
// run as a door. Its globals and its screens, one function each.
#pragma once

#include <cstdint>
#include <cstdio>

extern char bbs_list[12];
extern char doc_filename[9];
extern char check_areacode[41];
extern int16_t real_page_length;
extern FILE* fp;
extern FILE* cfg_p;

// The start-up: configuration, session, banner, menu, end. argv holds the
// arguments the program hands the session: the drop-file path, and perhaps
// a second one for open_door.
int nodeseek_main(int argc, char** argv);
void show_banner();
void menu();
void areacode_search();
void code_field_search();
void state_search();
void name_string_search();
void view_bbs_list();
void instructions();
void graphics_change();

// The area-code table: whether three characters are a known code, and how
// many codes it holds.
bool is_area_code(const char* code);
int area_code_count();

// Ends the program after the session: close_door, exit code 1.
[[noreturn]] void end_session();
