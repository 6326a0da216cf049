// Writes a results file of about 1 GB through the runner's ResultsFileWriter
// and the same number of bytes with a plain write() loop, each followed by
// fsync, and prints both rates in MB/s and their ratio.
//
//   bench_results_writer [directory] [megabytes] [variables] [rounds]
//
// Defaults: the current directory, 1024 MB, 400 variables (a row of 401
// doubles, as from a model of 400 variables), 3 rounds (the best round of
// each counts). The plain loop writes in pieces of the writer's flush size
// (100 records), the natural unit of sequential writing here.
#include "runner/model_tables.h"
#include "runner/results_file_writer.h"

#include <QDir>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

bool syncFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Plain write() of `total` bytes in pieces of `piece` bytes, then fsync.
double plainWrite(const std::string &path, long long total, std::size_t piece) {
  std::vector<char> data(piece, '\x5a');
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    std::perror("open");
    std::exit(1);
  }
  long long written = 0;
  while (written < total) {
    const ssize_t n = ::write(fd, data.data(), piece);
    if (n <= 0) {
      std::perror("write");
      std::exit(1);
    }
    written += n;
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::perror("fsync");
    std::exit(1);
  }
  return seconds(start);
}

// The same amount of data as results rows through the runner's writer.
double writerWrite(const std::string &path, const VariableTable &table, long long rows) {
  const int n = table.count();
  std::vector<double> row(static_cast<std::size_t>(n) + 1, 0.0);
  const auto start = Clock::now();
  ResultsFileWriter writer;
  writer.setVariableTable(&table);
  writer.setEnabled(true);
  writer.setLimitExtended(true);
  writer.setFileName(QString::fromStdString(path));
  if (!writer.start()) {
    std::fprintf(stderr, "%s", writer.failure().toLocal8Bit().constData());
    std::exit(1);
  }
  writer.endInitPhase();
  bool limit = false;
  bool written = false;
  for (long long i = 0; i < rows; ++i) {
    row[0] = static_cast<double>(i) * 1e-3;
    row[1] = static_cast<double>(i);
    writer.addRecord(row[0], row.data() + 1, n, limit, written);
  }
  writer.finish(limit);
  if (limit || writer.failed() || !syncFile(path)) {
    std::fprintf(stderr, "the writer did not write every record\n");
    std::exit(1);
  }
  return seconds(start);
}

}  // namespace

int main(int argc, char *argv[]) {
  const std::string directory = argc > 1 ? argv[1] : ".";
  const long long megabytes = argc > 2 ? std::atoll(argv[2]) : 1024;
  const int variables = argc > 3 ? std::atoi(argv[3]) : 400;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
  if (megabytes <= 0 || variables <= 0 || rounds <= 0) {
    std::fprintf(stderr,
                 "usage: bench_results_writer [directory] [megabytes] [variables] [rounds]\n");
    return 2;
  }
  QList<VariableRecord> records;
  for (int i = 0; i < variables; ++i) {
    VariableRecord r;
    r.index = i;
    r.saved = true;
    records.append(r);
  }
  VariableTable table;
  table.setVariables(records);

  const long long rowBytes = 8LL * (variables + 1);
  const long long rows = megabytes * 1000000LL / rowBytes;
  const long long total = 8 + rows * rowBytes;
  const std::size_t piece =
      static_cast<std::size_t>(ResultsFileWriter::kRecordsPerFlush * rowBytes);
  const std::string plainPath = directory + "/bench_plain_write.bin";
  const std::string writerPath = directory + "/bench_results_writer.results";

  double bestPlain = 1e300;
  double bestWriter = 1e300;
  for (int round = 0; round < rounds; ++round) {
    const double plain = plainWrite(plainPath, total, piece);
    ::unlink(plainPath.c_str());
    const double writer = writerWrite(writerPath, table, rows);
    ::unlink(writerPath.c_str());
    std::printf("round %d: write() loop %8.1f MB/s, results writer %8.1f MB/s\n", round + 1,
                static_cast<double>(total) / plain / 1e6,
                static_cast<double>(total) / writer / 1e6);
    bestPlain = std::min(bestPlain, plain);
    bestWriter = std::min(bestWriter, writer);
  }
  const double plainRate = static_cast<double>(total) / bestPlain / 1e6;
  const double writerRate = static_cast<double>(total) / bestWriter / 1e6;
  std::printf("%lld bytes, %lld rows of %d variables, in %s\n", total, rows, variables,
              directory.c_str());
  std::printf("write() loop:   %8.1f MB/s\n", plainRate);
  std::printf("results writer: %8.1f MB/s (%.0f %% of the write() loop)\n", writerRate,
              100.0 * writerRate / plainRate);
  return 0;
}
