// The least a runner's process costs before any model: it starts, prints
// the runner's two start-up lines and ends. Built twice: as a Qt 6 Core
// program with its application object (the runner's own start), and as a
// plain C++ program (the start of any process on this machine).
// bench_startup times both alongside the runners.
#include <cstdio>

#if STARTUP_FLOOR_QT
#include <QCoreApplication>
#endif

int main(int argc, char **argv) {
#if STARTUP_FLOOR_QT
  QCoreApplication application(argc, argv);
#else
  (void)argc;
  (void)argv;
#endif
  std::printf("Instantiating a system with 0 unknowns.\nTime = 0\n");
  return 0;
}
