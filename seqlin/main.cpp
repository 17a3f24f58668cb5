#include "options.h"
#include "program.h"
#include "sort_input.h"

int main(int argc, char** argv) {
  return seqlin::runProgram([&] { seqlin::sortInput(seqlin::parseOptions(argc, argv)); });
}
