// nodeseek: the door, started by the BBS with the drop file's path and an
// optional PORT:hhhh:n override.
#include "programs/nodeseek/door_program.h"

int main(int argc, char** argv) {
  return run_door_program(argc, argv, 2);
}
