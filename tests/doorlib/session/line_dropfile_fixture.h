// What the tests of the text drop files share: a file read through the
// library's public reader, and a DOOR.SYS and a CALLINFO.BBS with every line
// set to a value of its own.
#pragma once

#include <string>
#include <vector>

#include "doorlib/door.h"
#include "tests/support/drop_files.h"

namespace testing_support {

// Writes `text` as `name` and reads it as the door would: CALLINFO.BBS and
// DOOR32.SYS by the switches the program sets for them, anything else as
// DOOR.SYS.
inline int read_drop_file(Scratch& dir, const std::string& name, const std::string& text) {
  dir.write(name, text);
  if (name == "CALLINFO.BBS") WILDCAT = 1;
  if (name == "DOOR32.SYS") DOOR32 = 1;
  return read_line_dropfile(name.c_str());
}

// JOHN SMITH, remote on COM1, node 3, with all 52 lines.
inline DoorSys full_door_sys() {
  DoorSys d;
  d.node = "3";
  d.page_bell = "Y";
  d.name = "JOHN SMITH";
  d.city = "SPRINGFIELD, IL";
  d.home_phone = "217 555-0101";
  d.work_phone = "217 555-0102";
  d.password = "SECRET";
  d.security = "50";
  d.calls = "123";
  d.last_call_date = "01/31/90";
  d.page_length = "20";
  d.expert = "Y";
  d.conferences = "1,2,3";
  d.conference = "2";
  d.expiry_date = "12/31/99";
  d.user_record = "42";
  d.uploads = "10";
  d.downloads = "20";
  d.kbytes_today = "30";
  d.daily_kbytes = "500";
  d.birthday = "03/04/70";
  d.main_directory = "C:\\PCB";
  d.gen_directory = "C:\\PCB\\GEN";
  d.sysop_name = "THE SYSOP";
  d.sysop_alias = "SYSOP";
  d.event_time = "23:30";
  d.error_correcting = "Y";
  d.ansi_in_ng_mode = "N";
  d.record_locking = "Y";
  d.default_colour = "7";
  d.time_credit = "15";
  d.last_new_files_scan = "02/02/94";
  d.time_of_call = "10:15";
  d.time_of_last_call = "09:00";
  d.daily_files = "12";
  d.files_today = "100";
  d.kbytes_uploaded = "1024";
  d.kbytes_downloaded = "2048";
  d.comment = "Nice caller";
  d.doors_opened = "7";
  d.messages_left = "9";
  return d;
}

}  // namespace testing_support
