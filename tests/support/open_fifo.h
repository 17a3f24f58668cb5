#pragma once

// A FIFO that the test holds open at both ends for as long as the object
// lives: a program opens it for reading or for writing without waiting
// for the other end, what the test writes waits there for a reader, and a
// program that still reads it once the test lets go finds its end.
// Each FIFO carries its bytes one way: from the test to a program that
// waits for them, or from a program to the test that waits for them.

#include <chrono>
#include <string>
#include <string_view>

namespace testing_support {

class OpenFifo {
public:
  // Makes the FIFO `path`.
  explicit OpenFifo(std::string path);
  ~OpenFifo();
  OpenFifo(const OpenFifo&) = delete;
  OpenFifo& operator=(const OpenFifo&) = delete;

  const std::string& path() const { return path_; }
  // A few bytes for a program that reads the FIFO, which wait there for it.
  void write(std::string_view bytes);
  // Bytes for a program that reads the FIFO, as fast as it takes them;
  // false when it has not taken them all by the deadline.
  bool feed(std::string_view bytes, std::chrono::milliseconds timeout);
  // Lets go of the FIFO: a program that reads it finds its end once it has
  // taken what was written.
  void close();
  // Waits for a byte that a program wrote into the FIFO and takes it;
  // false when none came by the deadline.
  bool takeByte(std::chrono::milliseconds timeout);

private:
  std::string path_;
  int end_ = -1;
};

} // namespace testing_support
