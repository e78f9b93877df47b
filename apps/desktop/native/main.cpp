#include <malloc.h>

#include "desktop/native/app/program_entry.hpp"

int main(int argc, char** argv) {
  // Before any thread starts. A burst of waiting hooks passes card and
  // session lists of up to a thousand rows between threads; with a heap per
  // thread and glibc's sliding mmap threshold those blocks land in many
  // heaps and their pages stay resident after they are freed. Two heaps and
  // a fixed threshold give large blocks back at once.
  (void)::mallopt(M_ARENA_MAX, 2);
  (void)::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  return tamboa::app::desktop_main(argc, argv);
}
