// nodeseek1: the door, started by the BBS with the drop file's path only.
#include "programs/nodeseek/door_program.h"

int main(int argc, char** argv) {
  return run_door_program(argc, argv, 1);
}
