// The flags that end a session and say why.
#include "doorlib/door.h"

int16_t DUMP_USER;
int16_t carrier_lost;
int16_t keyboard_timeout;
int16_t time_expired;
int16_t sysop_exit;
