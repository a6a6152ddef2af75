/* peak CMD ARGS...: runs CMD with standard output on /dev/null and prints the peak resident set of
 * the program it executes, in KiB. The figure is read from /proc as the process exits (stopped there
 * under ptrace), so the launcher's own memory before exec does not count, as it would in getrusage. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

static long peakKib(pid_t pid) {
  char path[64], line[256];
  long kib = -1;
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* status = fopen(path, "r");
  while (status && fgets(line, sizeof line, status))
    if (strncmp(line, "VmHWM:", 6) == 0)
      kib = strtol(line + 6, NULL, 10);
  if (status)
    fclose(status);
  return kib;
}

int main(int argc, char* argv[]) {
  if (argc < 2)
    return 2;
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    raise(SIGSTOP);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status;
  long kib = -1;
  if (pid < 0 || waitpid(pid, &status, 0) < 0)
    return 2;
  ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC));
  ptrace(PTRACE_CONT, pid, NULL, NULL);
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int signal = WSTOPSIG(status);
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
      kib = peakKib(pid);
    if (signal == SIGTRAP)
      signal = 0;
    ptrace(PTRACE_CONT, pid, NULL, (void*)(long)signal);
  }
  printf("%ld\n", kib);
  return kib < 0;
}
