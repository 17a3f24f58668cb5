// A stand-in for an external program, its action named by the first
// argument: "echo" writes each further argument in brackets on a line of its
// own, "cat" copies standard input to standard output, "exit N" ends with
// status N, "signal N" ends by signal N, "ignored" writes the name of each
// signal that a caller may ignore and that it started with ignored.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <utility>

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
  if (action == "ignored") {
    const std::pair<int, const char*> signals[] = {
        {SIGHUP, "HUP"}, {SIGINT, "INT"}, {SIGTERM, "TERM"}, {SIGPIPE, "PIPE"}, {SIGXFSZ, "XFSZ"}};
    for (const auto& [number, name] : signals) {
      struct sigaction now {};
      if (::sigaction(number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
        std::cout << name << '\n';
    }
    return 0;
  }
  if (action == "signal" && argc > 2)
    std::raise(std::atoi(argv[2]));
  return 99;
}
