// A stand-in for an external program, its action named by the first
// argument: "echo" writes each further argument in brackets on a line of its
// own, "cat" copies standard input to standard output, "exit N" ends with
// status N, "signal N" ends by signal N.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
  std::string_view action = argc > 1 ? argv[1] : "";
  if (action == "echo") {
    for (int i = 2; i < argc; ++i)
      std::cout << '[' << argv[i] << "]\n";
    return 0;
  }
  if (action == "cat") {
    std::cout << std::cin.rdbuf();
    return 0;
  }
  if (action == "exit" && argc > 2)
    return std::atoi(argv[2]);
  if (action == "signal" && argc > 2)
    std::raise(std::atoi(argv[2]));
  return 99;
}
