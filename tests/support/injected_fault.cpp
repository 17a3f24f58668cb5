// Loaded into a program before its own libraries: one system call of that
// program fails at a named point, as a failing disk or a racing program
// would make it. INJECTED_FAULT names the fault and the error number, as
// "FAULT:ERRNO":
// - "flags-read": the first read of a file's flags (FS_IOC_GETFLAGS).
// - "exchange-back": the first exchange of two names (RENAME_EXCHANGE)
//   onto a path whose last part is INJECTED_NAME is preceded by the rename
//   of INJECTED_INTRUDER onto it, as another program's file arriving in
//   that moment; the second, which would give that file its name back,
//   fails.
// - "open" and "stat": every open, or look at by name, of a path whose last
//   part is INJECTED_NAME, from the moment the file INJECTED_AFTER exists.
// - "fstat" and "read": on a descriptor of such a path opened from that
//   moment, every read, or every look at it but the first (the open's own
//   check that it is a regular file).
// Two are no fault of a call but another program's step placed before it:
// the bytes INJECTED_APPEND appended to the file INJECTED_ONTO, as a writer
// that appends in that moment would.
// - "append-at-exchange": before the first exchange of two names onto a
//   path whose last part is INJECTED_NAME.
// - "append-at-look": before the first look by name at such a path from
//   the moment the file INJECTED_AFTER exists.
// The programs that it starts are not affected.

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Read when the library is loaded, before any constructor of the program's
// own: plain bytes, which need no constructor of their own.
char fault[64];
int error = 0;
char intruder[4096];
char name[256];
char after[4096];
char appended[4096];
char onto[4096];

void fromEnvironment(const char* variable, char* text, std::size_t size) {
  const char* value = std::getenv(variable);
  std::snprintf(text, size, "%s", value ? value : "");
  ::unsetenv(variable);
}

[[gnu::constructor]] void readTheFault() {
  char request[128];
  fromEnvironment("INJECTED_FAULT", request, sizeof request);
  char* colon = std::strchr(request, ':');
  error = colon ? std::atoi(colon + 1) : EIO;
  if (colon)
    *colon = '\0';
  std::snprintf(fault, sizeof fault, "%s", request);
  fromEnvironment("INJECTED_INTRUDER", intruder, sizeof intruder);
  fromEnvironment("INJECTED_NAME", name, sizeof name);
  fromEnvironment("INJECTED_AFTER", after, sizeof after);
  fromEnvironment("INJECTED_APPEND", appended, sizeof appended);
  fromEnvironment("INJECTED_ONTO", onto, sizeof onto);
  ::unsetenv("LD_PRELOAD");
}

bool faultIs(const char* kind) {
  return std::strcmp(fault, kind) == 0;
}

template <typename Function> Function real(const char* symbol) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

// True for a path whose last part is INJECTED_NAME.
bool isNamed(const char* path) {
  if (!path)
    return false;
  const char* last = std::strrchr(path, '/');
  return std::strcmp(name, last ? last + 1 : path) == 0;
}

// True for a path that the "open" or "stat" fault fails now.
bool failsNow(const char* kind, const char* path) {
  return faultIs(kind) && isNamed(path) && ::access(after, F_OK) == 0;
}

// The writer's step of the "append-at-…" kinds: once, before the call that
// the kind names.
void appendOnce() {
  static bool done = false;
  if (done)
    return;
  done = true;
  std::FILE* file = std::fopen(onto, "ab");
  if (!file || std::fputs(appended, file) < 0 || std::fclose(file) != 0)
    std::perror("injected_fault: the writer");
}

// The descriptors that the "fstat" and "read" faults fail, and how often
// each was looked at.
constexpr int kWatched = 1024;
int looks[kWatched];
bool watched[kWatched];

int failWith() {
  errno = error;
  return -1;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  static bool failed = false;
  if (faultIs("flags-read") && request == FS_IOC_GETFLAGS && !failed) {
    failed = true;
    return failWith();
  }
  return real<int (*)(int, unsigned long, void*)>("ioctl")(fd, request, argument);
}

extern "C" int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
                         unsigned int flags) {
  static int exchanges = 0;
  if (faultIs("append-at-exchange") && (flags & RENAME_EXCHANGE) != 0 && isNamed(to))
    appendOnce();
  if (faultIs("exchange-back") && (flags & RENAME_EXCHANGE) != 0 && isNamed(to)) {
    if (++exchanges == 2)
      return failWith();
    if (exchanges == 1 && std::rename(intruder, to) != 0)
      std::perror("injected_fault: the intruder");
  }
  return real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
      fromDirectory, from, toDirectory, to, flags);
}

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  if (failsNow("open", path))
    return failWith();
  int fd = real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
  if (fd >= 0 && fd < kWatched) {
    watched[fd] = failsNow("fstat", path) || failsNow("read", path);
    looks[fd] = 0;
  }
  return fd;
}

extern "C" int fstat(int fd, struct stat* status) {
  if (faultIs("fstat") && fd >= 0 && fd < kWatched && watched[fd] && ++looks[fd] > 1)
    return failWith();
  return real<int (*)(int, struct stat*)>("fstat")(fd, status);
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  if (faultIs("read") && fd >= 0 && fd < kWatched && watched[fd])
    return failWith();
  return real<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, size);
}

extern "C" int stat(const char* path, struct stat* status) {
  if (faultIs("append-at-look") && isNamed(path) && ::access(after, F_OK) == 0)
    appendOnce();
  if (failsNow("stat", path))
    return failWith();
  return real<int (*)(const char*, struct stat*)>("stat")(path, status);
}
