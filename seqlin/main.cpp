/*
 * Parses and performs inside one callback, so exceptions from either unwind into runProgram.
 */
#include "seqlin/actions.h"
#include "seqlin/options.h"
#include "seqlin/program.h"

int main(int argc, char** argv) {
  return seqlin::runProgram([&] { seqlin::performAction(seqlin::parseOptions(argc, argv)); });
}
