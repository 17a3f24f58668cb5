#include "actions.h"
#include "options.h"
#include "program.h"

int main(int argc, char** argv) {
  return seqlin::runProgram([&] { seqlin::performAction(seqlin::parseOptions(argc, argv)); });
}
