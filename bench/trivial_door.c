/* The least a door can do, for scale beside the real one: put a screen on
 * the terminal it was started on and exit. It writes the file named by its
 * argument (the intro screen) to standard output in one write. */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  static char screen[65536];
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  ssize_t n = read(fd, screen, sizeof screen);
  close(fd);
  if (n <= 0) return 1;
  return write(1, screen, (size_t)n) == n ? 0 : 1;
}
