/* The one call of process_posix.cpp the browser's runtime (emscripten, also under node)
   cannot make: it has no processes, so starting ffmpeg for --video fails with ENOSYS and
   the capture says so. Linked into each program that links the capture (CMakeLists.txt). */
#include <errno.h>
#include <spawn.h>

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  (void)pid;
  (void)file;
  (void)actions;
  (void)attributes;
  (void)argv;
  (void)envp;
  return ENOSYS;
}
