// Failure paths of the real OXTALRunner: unusable command lines, missing
// side files, refused libraries, bad run data and failing models, each with
// its messages and exit status.
#include "tests/runner/support/runner_test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace runnertest;

namespace {

// Passed to readResults as the number of values that follow the time in each record; it matches
// the 4 variables that the messages below report.
constexpr int kVariables = 4;

// Checks that all parts occur in the given order, with other text allowed between them. Each
// search begins after the end of the previous match, so parts cannot overlap and a part listed
// twice must occur twice. A missing part ends this helper only; the calling test continues with
// its other checks.
void expectContainsInOrder(const QByteArray &text, const std::vector<QByteArray> &parts) {
  qsizetype at = 0;
  for (const QByteArray &part : parts) {
    const qsizetype found = text.indexOf(part, at);
    ASSERT_GE(found, 0) << "missing (in order): " << part.constData() << "\nin:\n"
                        << text.constData();
    at = found + part.size();
  }
}

// The log of one run, written into its own temporary directory.
struct LoggedRun {
  // Deletes its directory when the struct goes out of scope, which is why the log text is copied
  // into a member.
  QTemporaryDir tmp;
  RunOutcome outcome;
  QByteArray log;
};

// Runs the runner with logging switched on and stores its outcome and log in run. The result goes
// through a reference because ASSERT macros need a function that returns void, and because a
// QTemporaryDir cannot be copied.
void runLogged(LoggedRun &run, const QStringList &arguments, const QString &workingDirectory) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TVK_SIMULATIONLOGFILE", "1");
  // Sends the log to the run's own directory, so that logs of other runs cannot be mistaken for it
  // and exactly one file is expected.
  env.insert("TMPDIR", run.tmp.path());
  run.outcome = runRunner(arguments, workingDirectory, env);
  const QStringList logs = QDir(run.tmp.path()).entryList({"OXTAL_*.log"}, QDir::Files);
  // Must hold before first() below, which needs a list that is not empty.
  ASSERT_EQ(logs.size(), 1);
  run.log = readFile(run.tmp.path() + "/" + logs.first());
}

}  // namespace

// Both builds: the same command lines are unusable, and each ends with the
// build's usage line; a line before it names the fault, and before the
// usage line the strict-mode line says what a program name without "_.exe"
// lacks.
TEST(EndToEndFailures, UnusableCommandLinesEndWithMinusOne) {
  const QByteArray strict = "modelname must end with _.exe\n";
  const QByteArray noModel =
      "No model is given: name it as <folder>/<model>, or start the runner as "
      "<folder>/<model>_.exe\n";
  const QByteArray noNumber = "-batch is not followed by its batch number\n";
  for (const QString &runner : {runnerPath(), otherRunnerPath()}) {
    SCOPED_TRACE(runner.toStdString());
    // The usage line names the build's own file, even when it is started through one of the links
    // below.
    const QByteArray build = QFileInfo(runner).fileName().toLatin1();
    const QByteArray usage = "Usage: " + build + " <model path> [-batch <number>], " + build +
                             " -batch <number> <model path>, or <model>_.exe [-batch <number>]\n";
    ModelDirectory dir;
    const QString exe = dir.path() + "/decay_.exe";
    const QString plain = dir.path() + "/runner.exe";
    // Two links to the same program: the first has a name ending in "_.exe" and so names a model,
    // the second ends in ".exe" without the underscore and does not.
    ASSERT_TRUE(QFile::link(runner, exe));
    ASSERT_TRUE(QFile::link(runner, plain));
    // One command line with its complete output. The cases cover a missing model, -batch without a
    // number, several models, unknown or wrongly cased options, a repeated -batch and a batch text
    // that is not a number.
    struct Case {
      const char *label;
      QString program;
      QStringList arguments;
      QByteArray out;
    } cases[] = {
        {"runner without a model-named executable", runner, {}, noModel + strict + usage},
        {"runner.exe without arguments", plain, {}, noModel + strict + usage},
        {"runner.exe with a batch number", plain, {"-batch", "3"}, noModel + strict + usage},
        {"runner with a batch number only", runner, {"-batch", "3"}, noModel + strict + usage},
        {"-batch alone", runner, {"-batch"}, noNumber + usage},
        {"-batch alone, model-named executable", exe, {"-batch"}, noNumber + usage},
        {"a model and -batch without its number",
         runner,
         {dir.modelPath(), "-batch"},
         noNumber + strict + usage},
        {"two models",
         runner,
         {dir.modelPath(), dir.path() + "/other"},
         "More than one model is given: " + dir.modelPath().toLocal8Bit() + ", " +
             dir.path().toLocal8Bit() + "/other\n" + strict + usage},
        {"two models, model-named executable",
         exe,
         {dir.modelPath(), dir.path() + "/other"},
         "More than one model is given: " + dir.modelPath().toLocal8Bit() + ", " +
             dir.path().toLocal8Bit() + "/other\n" + usage},
        {"executable-named form without -batch",
         exe,
         {"-bat", "3"},
         "Unknown option: -bat\n" + usage},
        {"-batch in neither place",
         runner,
         {dir.modelPath(), "3", "-batch2"},
         "Unknown option: -batch2\n" + usage},
        {"-Batch is not -batch",
         runner,
         {dir.modelPath(), "-Batch", "3"},
         "Unknown option: -Batch\n" + usage},
        {"too many entries",
         runner,
         {dir.modelPath(), "-batch", "3", "x"},
         "More than one model is given: " + dir.modelPath().toLocal8Bit() + ", x\n" + usage},
        {"too many entries, all of them usable",
         runner,
         {"-batch", "3", dir.modelPath(), "-batch", "4"},
         "-batch is given more than once\n" + usage},
        {"a batch text that leads out of the model directory",
         runner,
         {"-batch", "../3", dir.modelPath()},
         "The batch number must be a decimal integer of at least 0: ../3\n" + usage},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.label);
      const RunOutcome run = runProgram(c.program, c.arguments, dir.path());
      // A process reports only the low eight bits of its exit status, so -1 arrives as 255.
      EXPECT_EQ(run.exitCode, 255);
      // The whole output is compared, so an extra line or a different order fails as well.
      EXPECT_EQ(run.out, c.out);
      EXPECT_TRUE(run.err.isEmpty());
    }
    // Checked once after all cases, since they share the directory: none of them may have started
    // a run.
    EXPECT_FALSE(QFileInfo::exists(dir.file("_.results")));
  }
}

// Removes side files one by one and then two together, to show that the check goes on after the
// first missing file and reports the others as well.
TEST(EndToEndFailures, EveryMissingSideFileIsNamed) {
  struct Case {
    QStringList missing;
    QStringList lines;
  } cases[] = {
      {{"_.dll"}, {"Model file is not found: decay_.dll"}},
      {{"_.sim"}, {"Simulation file is not found: decay_.sim"}},
      {{"_.param"}, {"Parameter file is not found: decay_.param"}},
      {{"_.data"}, {"Parameter data file is not found: decay_.data"}},
      {{"_.vl"}, {"Variable info file is not found: decay_.vl"}},
      {{"_.ssf"}, {"ssf file is not found: decay_.ssf"}},
      {{"_.sim", "_.vl"},
       {"Simulation file is not found: decay_.sim", "Variable info file is not found: decay_.vl"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.missing.join(' ').toStdString());
    ModelDirectory dir;
    for (const QString &suffix : c.missing) dir.remove(suffix);
    const RunOutcome run = runRunner({dir.modelPath()}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    // The model name and the directory are printed before the files are checked, so they lead the
    // expected lines. The full list is compared, which rules out reports about files that are
    // present.
    const QStringList expected =
        QStringList{"Model:     decay", "Directory: " + dir.path()} + c.lines;
    EXPECT_EQ(run.outLines(), expected);
    EXPECT_FALSE(QFileInfo::exists(dir.file("_.results")));
  }
  // A batch run names its batch files; the .ssf never carries the batch.
  ModelDirectory dir;
  // The fixture has only plain files, so the three that take a batch number are missing as
  // decay_.param.7, decay_.data.7 and decay_.vl.7. The run settings are not reported: they are
  // found under their plain name.
  const RunOutcome run = runRunner({"-batch", "7", dir.modelPath()}, dir.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.outLines(),
            (QStringList{"Model:     decay", "Directory: " + dir.path(), "Batch number: 7",
                         "Parameter file is not found: decay_.param.7",
                         "Parameter data file is not found: decay_.data.7",
                         "Variable info file is not found: decay_.vl.7"}));
}

// Three ways in which a library is refused: it is no library at all, it has an unsuitable template
// version, or it lacks a required function. The output and the log must name the right cause, and
// notInLog keeps the messages of the other causes out.
TEST(EndToEndFailures, RefusedLibraries) {
  struct Case {
    const char *variant;  // null: a file that is not a library
    std::vector<QByteArray> out;
    std::vector<QByteArray> log;
    std::vector<QByteArray> notInLog;
  } cases[] = {
      {nullptr,
       {"Unable to load simulation model library\nCheck availability of compiled model module\n",
        "Failed to load model\n"},
       {"Unable to load the module library\n",
        "Make sure you only specify basemodel name without underscore and extension\n",
        "Make sure you don't mix 32-64 bit model and simulator daemon"},
       {"not found."}},
      {"decay_v99_",
       {"Unable to load simulation model library\nTemplate version of model is not compatible with "
        "Varlo "
        "Simulator Version\nRecompile model or (re)install compatible daemon\nFailed to load "
        "model\n"},
       {"Unable to load the module library\n",
        "Template version of model is not compatible with simulator "
        "version\n"},
       {"not found."}},
      {"decay_nofindparam_",
       {"Unable to load simulation model library.\nSome module methods are not found in the "
        "library.\n"
        "Recompile model or (re)install compatible daemon.\nFailed to load model\n"},
       {"Module method TVKFindParamFromVariable not found.\n",
        "Unable to load the module library.\n",
        "Some module methods are not found in the library.\n",
        "Recompile model or (re)install compatible "
        "daemon.\n"},
       {"TVKLoadParameters not found", "TVKSetMinDisHanOption", "Template version"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.variant ? c.variant : "not a library");
    // The directory needs some library to be set up with, so the case without a variant takes the
    // normal one and then overwrites it with text.
    ModelDirectory dir("decay", c.variant ? c.variant : "decay_");
    if (!c.variant) dir.write("_.dll", "this is not a shared library\n");
    LoggedRun run;
    runLogged(run, {dir.modelPath()}, dir.path());
    EXPECT_EQ(run.outcome.exitCode, 1);
    // The console and the log word the same refusal differently, so each has its own list.
    expectContainsInOrder(run.outcome.out, c.out);
    expectContainsInOrder(run.log, c.log);
    for (const QByteArray &absent : c.notInLog)
      EXPECT_FALSE(run.log.contains(absent)) << absent.constData();
    // A refused library must not get as far as creating the model, nor leave a results file.
    EXPECT_FALSE(run.outcome.out.contains("Instantiating"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("_.results")));
  }
}

// Optional exports missing: one warning, and the run goes on to a complete
// results file.
TEST(EndToEndFailures, MissingOptionalExportsOnlyWarn) {
  // This variant lacks the five functions named below; unlike the one missing in
  // decay_nofindparam_, they are not needed to run.
  ModelDirectory dir("decay", "decay_nooptional_");
  LoggedRun run;
  runLogged(run, {dir.modelPath()}, dir.path());
  EXPECT_EQ(run.outcome.exitCode, 0);
  const QByteArray warning =
      "Some new module methods could not be found.\nYour model may not be fully compatible "
      "with this version of Orvel Tavrik!\nFor full compatibility, please recompile the "
      "model or (re)install a compatible daemon.\n";
  // One warning on the console covers all the missing functions; the log names each of them.
  EXPECT_EQ(run.outcome.out.count(warning), 1);
  for (const char *name : {"TVKSetMinDisHanOption", "TVKChangeOrAddIntGlobalParamValue",
                           "TVKChangeOrAddRealGlobalParamValue",
                           "TVKChangeOrAddTextGlobalParamValue", "_changeResultFileName"})
    EXPECT_TRUE(run.log.contains(QByteArray("Module method ") + name + " not found.\n")) << name;
  // The first 44 characters are the first sentence of the warning with its line feed.
  EXPECT_TRUE(run.log.contains(warning.left(44)));
  const ResultsFile r = readResults(dir.file("_.results"), kVariables);
  ASSERT_TRUE(r.ok);
  // Steps of 0.01 from 0 to 1 with both ends stored: a full run in spite of the warning.
  EXPECT_EQ(r.recordCount, 101);
  EXPECT_TRUE(run.outcome.out.endsWith("Orvel Tavrik model decay terminated normally.\n"));
}

// Bad run data and failing models: messages, exit status, and what is left
// of the results file (none when the run never started: a results file is
// only made by a run that starts).
TEST(EndToEndFailures, RunDataAndModelFailures) {
  struct Case {
    const char *label;
    std::function<void(const ModelDirectory &)> setUp;
    const char *variant;
    int exitCode;
    std::vector<QByteArray> out;
    // A run that fails after t = 0.49 keeps what it had: the points 0, 0.01 to 0.49 are 50
    // records. A failure at termination comes after the last point, so all 101 are there.
    int records;  // -1: no results file expected
    int terminations;
    // Last and with a default, so that the cases without this line on standard error can leave it
    // out.
    bool abnormalExitLine = false;
  } cases[] = {
      {"initialisation fails",
       [](const ModelDirectory &d) { d.setDataLine(4, "1"); },
       "decay_",
       7,
       {"decay: initialisation fails as asked\n", "decay: terminating\n",
        "Initialization failed.\n",
        "Initialization of model failed\nCheck if current directory is correctly specified\n"},
       -1,
       1},
      {"run fails half way",
       [](const ModelDirectory &d) { d.setDataLine(4, "2"); },
       "decay_",
       9,
       {"Time = 0.49\n", "decay: the run fails as asked\n",
        "Simulation aborted because of failure.\n", "decay: terminating\n"},
       50,
       1,
       true},
      {"termination reports an error",
       [](const ModelDirectory &d) { d.setDataLine(4, "3"); },
       "decay_",
       5,
       {"Time = 1\n", "decay: terminating\n", "decay: termination fails as asked\n",
        "Error detected in simulation end\n"},
       101,
       1,
       true},
      {"rows that do not fit the variable list",
       [](const ModelDirectory &d) { d.setDataLine(4, "5"); },
       "decay_",
       1,
       {"The model sends results rows of 7 values, the variable list has 4 variables: no results "
        "can be "
        "stored.\n",
        "Interrupt of simulation requested\n", "Initialization failed.\n"},
       -1,
       1},
      {"end time not after start time",
       [](const ModelDirectory &d) {
         // Start and end are both 1: equal times are refused, not only reversed ones.
         d.write("_.sim", "1 1 0.01 0.01 1e-06 0.001 4 0\n0 1 0 0 8 0 0 0 0 0\n");
       },
       "decay_",
       1,
       {"Simulation end time is not after simulation start time\n", "decay: terminating\n"},
       -1,
       1,
       true},
      {"run settings with 17 values",
       [](const ModelDirectory &d) {
         // The second line has nine integers instead of ten, so 8 + 9 = 17 values.
         d.write("_.sim", "0 1 0.01 0.01 1e-06 0.001 4 0\n0 1 0 0 8 0 0 0 0\n");
       },
       "decay_",
       1,
       {"Run settings: decay_.sim: it holds 17 values, 18 are needed (8 reals, 10 integers)\n",
        "Unable to read simulation parameters and options\n", "Failed to read simulation data\n"},
       -1,
       0},
      {"run settings with a word that is not a number",
       [](const ModelDirectory &d) {
         // Eight values on the first line and four before the word on the second make it value 13,
         // the run type.
         d.write("_.sim", "0 1 0.01 0.01 1e-06 0.001 4 0\n0 1 0 0 eight 0 0 0 0 0\n");
       },
       "decay_",
       1,
       {"value 13 (\"eight\") is not an integer\n", "Failed to read simulation data\n"},
       -1,
       0},
      {"parameter and data files of different lengths",
       [](const ModelDirectory &d) { d.write("_.data", "1\n2\n0\n0\n0\n"); },
       "decay_",
       1,
       {"The parameter data file decay_.data has 5 values; the model expects 6, one per line of "
        "its "
        "parameter file decay_.param.\n",
        "Unable to read parameter information (param file)\nFailed to read simulation data\n"},
       -1,
       0},
      {"parameter data file with a line too many",
       [](const ModelDirectory &d) { d.write("_.data", "1\n2\n0\n0\n0\n0\n7\n"); },
       "decay_",
       1,
       {"The parameter data file decay_.data has 7 values; the model expects 6, one per line of "
        "its "
        "parameter file decay_.param.\n",
        "Unable to read parameter information (param file)\nFailed to read simulation data\n"},
       -1,
       0},
      {"malformed variable list",
       [](const ModelDirectory &d) {
         d.write(
             "_.vl",
             "<VL checksum=\"0\">\n<VAR Data_Path=\"a\" HIDDEN=\"0\" SAVE_VALUE=\"1\">\n</VL>\n");
       },
       "decay_",
       1,
       {"The variable list decay_.vl is not well-formed (line 3",
        "Unable to read variable information (vl-file)\nFailed to read simulation data\n"},
       -1,
       0},
      {"variable list of another model",
       [](const ModelDirectory &d) {
         // Well-formed XML this time, but with one variable against the four lines of the
         // save-flag file.
         d.write("_.vl", "<VL><VAR Data_Path=\"a\" HIDDEN=\"0\" SAVE_VALUE=\"1\"/></VL>\n");
       },
       "decay_",
       1,
       {"The variable list decay_.vl has 1 variables, the save-flag file decay_.ssf has 4 lines: "
        "they do not "
        "describe the same model.\n"},
       -1,
       0},
      {"saved sets that differ",
       [](const ModelDirectory &d) {
         // The number of lines fits; only the flag of the second is 0. That makes three saved
         // variables against four in the variable list, and a results file could not be matched to
         // both.
         d.write("_.ssf",
                 "1 DECAY instance 1 value [null]\n0 DECAY instance 1 rate of change [1/s]\n"
                 "1 DECAY instance 1 rate constant [1/s]\n1 DECAY instance 1 scaled time [null]\n");
       },
       "decay_",
       1,
       {"The variable list decay_.vl saves 4 variables, the save-flag file decay_.ssf saves 3: the "
        "results file "
        "would not be readable.\n"},
       -1,
       0},
      {"co-simulation model",
       [](const ModelDirectory &) {},
       "decay_cosim_",
       1,
       {"Model defines cosimulation input/outputs\nThis model is not supported in varlo "
        "simulator\n",
        "Initialization of model failed\n"},
       -1,
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ModelDirectory dir("decay", c.variant);
    // Comes after the directory has been filled, because setUp overwrites files that are already
    // there.
    c.setUp(dir);
    const RunOutcome run = runRunner({dir.modelPath()}, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out.constData();
    expectContainsInOrder(run.out, c.out);
    EXPECT_FALSE(run.out.contains("terminated normally"));
    // Counted exactly: a second termination call would be as wrong as a missing one.
    EXPECT_EQ(run.out.count("decay: terminating\n"), c.terminations);
    // Standard error holds either this single line or nothing; the other messages are expected on
    // standard output.
    EXPECT_EQ(run.err, c.abnormalExitLine
                           ? QByteArray("Orvel Tavrik model decay did an abnormal exit!\n")
                           : QByteArray());
    // Without a results file there are no records to compare, so the case ends here.
    if (c.records < 0) {
      EXPECT_FALSE(QFileInfo::exists(dir.file("_.results")));
      continue;
    }
    const ResultsFile r = readResults(dir.file("_.results"), kVariables);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.recordCount, c.records);
    // The records written before the failure must still lie on the exact solution. Time is taken
    // relative to the first record, and with no records the loop body, and so front(), is not
    // reached.
    for (const auto &rec : r.records)
      EXPECT_NEAR(rec[1], decay(1.0, 2.0, rec[0] - r.records.front()[0]), 1e-10);
  }
}

// Fault 4 makes the fixture produce output from a child process. The expected text is split after
// \xff because the following c is a hexadecimal digit and would otherwise be read as part of the
// escape.
TEST(EndToEndFailures, ChildOutputThroughAPipeReachesStandardOutput) {
  ModelDirectory dir;
  dir.setDataLine(4, "4");
  const RunOutcome run = runRunner({dir.modelPath()}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  // Bytes as they came, 0xFF included; the last line without a line feed
  // is kept.
  EXPECT_TRUE(
      run.out.contains(QByteArray("ab\xff"
                                  "c\n")))
      << run.out.constData();
  EXPECT_TRUE(run.out.contains("tail"));
  const qsizetype tail = run.out.indexOf("tail");
  // The unfinished last line must be passed on before the runner reports the end of the model, not
  // after it.
  EXPECT_LT(tail, run.out.indexOf("Orvel Tavrik model decay terminated normally."));
}

// First two runs that must leave no log, then one that must. The log needs a value in the
// environment variable: both an unset and an empty one leave it off.
TEST(EndToEndFailures, LogFileOnlyWhenAskedForAndPrivate) {
  {
    ModelDirectory dir;
    QTemporaryDir tmp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable may be set in the environment of the test itself, so it is removed for the
    // first run.
    env.remove("TVK_SIMULATIONLOGFILE");
    env.insert("TMPDIR", tmp.path());
    EXPECT_EQ(runRunner({dir.modelPath()}, dir.path(), env).exitCode, 0);
    env.insert("TVK_SIMULATIONLOGFILE", "");
    EXPECT_EQ(runRunner({dir.modelPath()}, dir.path(), env).exitCode, 0);
    // Hidden files are listed too, so a log under a name with a leading dot would be noticed. Both
    // runs share the directory, so one check covers them.
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
  ModelDirectory dir;
  LoggedRun run;
  runLogged(run, {dir.modelPath()}, dir.path());
  EXPECT_EQ(run.outcome.exitCode, 0);
  const QString name = QDir(run.tmp.path()).entryList({"OXTAL_*.log"}, QDir::Files).first();
  // Two groups of six digits and one of three; the anchors reject anything before or after them.
  EXPECT_TRUE(QRegularExpression("^OXTAL_\\d{6}_\\d{6}_\\d{3}\\.log$").match(name).hasMatch())
      << name.toStdString();
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(run.tmp.path() + "/" + name).constData(), &st), 0);
  // The mask drops the file type bits and keeps the permissions: only the owner may read and write
  // the log.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // With the multiline option ^ and $ match at each line; without it they would have to enclose
  // the whole log. Lines carry the name of their source, Daemon here and the model name below, and
  // a time that the pattern leaves open.
  const QRegularExpression daemonLine(
      "^Daemon \\(\\d\\d:\\d\\d:\\d\\d\\): Starting simulation from OXTALRunner$",
      QRegularExpression::MultilineOption);
  // Latin-1 turns each byte into one character, so no byte in the log can fail to decode.
  EXPECT_TRUE(daemonLine.match(QString::fromLatin1(run.log)).hasMatch()) << run.log.constData();
  const QRegularExpression modelLine(
      "^decay \\(\\d\\d:\\d\\d:\\d\\d\\): Loading module: decay_.dll$",
      QRegularExpression::MultilineOption);
  EXPECT_TRUE(modelLine.match(QString::fromLatin1(run.log)).hasMatch());
  // Follows a complete run from loading the library through the parameters, the variables and
  // initialisation to unloading. The order matters: the run data is read before the model is
  // initialised, and the library is unloaded last.
  expectContainsInOrder(
      run.log, {"Model:     decay\n", "Loading simulation model\n", "Read Simulation Data: \n",
                "Reading simulation parameters and options\n",
                "Reading model parameters (_.param, _.data)\n",
                "Read only parameter: DECAY_1.fault\n", "Reading model variables (_.vl)\n",
                "Initializing model for simulation\n", "Optimized solver is enabled\n",
                "Start model simulation\n", "Unloading simulation model\n"});
}
