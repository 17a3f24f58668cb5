#include "linedrop/linedrop.h"

#include "common/program.h"

int main(int argc, char** argv) {
  std::string tail = linedrop::commandTail(argc, argv);
  rt::runProgram("LINEDROP", [&] { linedrop::run(tail); });
}
