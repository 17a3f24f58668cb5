#include "logsan.h"
#include "repair.h"

#include "program.h"

int main() {
  logsan::InterpreterRunner interpreter;
  rt::runProgram("LOGSAN", [&] { logsan::run(interpreter); });
}
