// When the host's heap runs out: the door says so plainly and ends with exit
// code 1. Without this, an allocation that failed at the start threw
// std::bad_alloc, or, with the heap too short even for the exception, ended
// in std::terminate and an abort.
#pragma once

// Call first thing: from then on an allocation that cannot be made ends the
// program with a fixed message on standard error, written without memory.
void end_plainly_when_memory_runs_out();
