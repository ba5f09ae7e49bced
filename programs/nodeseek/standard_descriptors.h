// What the door makes sure of before it opens anything: descriptors 0-2 open
// (on /dev/null where it was started without them, so that nothing of its
// own lands there), the descriptors it was started with noted (only those
// can be a DOOR32.SYS's handle), and enough free descriptors for a session.
#pragma once

#include <optional>
#include <string>

#include "host/system/start_descriptors.h"

struct StartDescriptors {
  host::InheritedDescriptors inherited;
  // Why the door cannot run, for the sysop's log: too few descriptors.
  std::optional<std::string> shortage;
};

// Call first thing, before anything is opened.
StartDescriptors prepare_start_descriptors();
