#include "logsan/logsan.h"
#include "logsan/repair.h"

#include "common/program.h"

int main() {
  logsan::InterpreterRunner interpreter;
  rt::runProgram("LOGSAN", [&] { logsan::run(interpreter); });
}
