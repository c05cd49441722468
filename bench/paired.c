/* Paired, interleaved timing of two commands. Each pair runs both, the
 * order turning from pair to pair so that a drift of the machine favours
 * neither; the figure is the median of the per-pair ratios first/second,
 * which a slow moment shared by both runs of a pair leaves alone.
 *
 * Usage: paired [-n PAIRS] [-w WARMUP] [-r FILE] FIRST... -- SECOND...
 *   -r FILE  removed before each run of the first command, untimed
 * Both commands get /dev/null as standard input and output; one that fails
 * stops the run. Prints "ratio R first_us A second_us B" (medians). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double run(char **command, const char *remove) {
  if (remove != NULL) unlink(remove);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  int status;
  if (posix_spawnp(&pid, command[0], &actions, NULL, command, environ) != 0 || waitpid(pid, &status, 0) != pid) {
    perror(command[0]);
    exit(2);
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "paired: %s failed\n", command[0]);
    exit(2);
  }
  return (double)(end.tv_sec - start.tv_sec) * 1e6 + (double)(end.tv_nsec - start.tv_nsec) / 1e3;
}

static int ascending(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static double median(double *values, int count) {
  qsort(values, (size_t)count, sizeof *values, ascending);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char **argv) {
  int pairs = 500, warmup = 20, option;
  const char *remove = NULL;
  while ((option = getopt(argc, argv, "+n:w:r:")) != -1) {
    if (option == 'n') pairs = atoi(optarg);
    else if (option == 'w') warmup = atoi(optarg);
    else if (option == 'r') remove = optarg;
    else return 2;
  }
  char **first = argv + optind, **second = NULL;
  for (char **word = first; *word != NULL; ++word) {
    if (strcmp(*word, "--") == 0) {
      *word = NULL;
      second = word + 1;
      break;
    }
  }
  if (pairs < 1 || first[0] == NULL || second == NULL || second[0] == NULL) {
    fprintf(stderr, "usage: paired [-n PAIRS] [-w WARMUP] [-r FILE] FIRST... -- SECOND...\n");
    return 2;
  }
  double *ratios = malloc(3 * (size_t)pairs * sizeof(double));
  if (ratios == NULL) return 2;
  double *firsts = ratios + pairs, *seconds = firsts + pairs;
  for (int i = -warmup; i < pairs; ++i) {
    double a, b;
    if (i % 2 == 0) {
      a = run(first, remove);
      b = run(second, NULL);
    } else {
      b = run(second, NULL);
      a = run(first, remove);
    }
    if (i < 0) continue;
    ratios[i] = a / b;
    firsts[i] = a;
    seconds[i] = b;
  }
  printf("ratio %.3f first_us %.1f second_us %.1f\n", median(ratios, pairs), median(firsts, pairs),
         median(seconds, pairs));
  free(ratios);
  return 0;
}
