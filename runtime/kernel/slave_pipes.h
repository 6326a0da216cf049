// Slave executables over pipes.
//
// A submodel can run part of the model in a separate program, the slave,
// and exchange values with it over two anonymous pipes. The master side
// starts the slave, checks that both agree on the numbers of parameters,
// inputs and outputs, sends the parameters, and then exchanges inputs,
// outputs and a discontinuity integer once per evaluation. The slave side
// connects to its master, reports its counts and receives the parameters.
//
// Wire values are doubles of 8 bytes and integers of 4 bytes in the
// machine's byte order, without framing. The master's view of one
// connection:
//   handshake   read the slave's four counts (reals, integers, inputs,
//               outputs); write the real and the integer parameters; read
//               the slave's confirmation (the integer 1)
//   exchange    [write 1] write the inputs and the discontinuity integer;
//               [read a status, 0 = stopped] read the outputs and the
//               slave's discontinuity integer (the bracketed markers only in
//               ProcessPipeStart/ProcessPipeCollect)
//   end         read an integer: 1 is followed by the outputs, the
//               discontinuity integer and a final integer (0 = the slave did
//               not end well); 0 means the slave stopped
//
// The slave is started by path (never through a shell), with the child's
// pipe ends at the descriptor numbers written to the index file
// "TVKfileind" in the current directory (or, for a distributed-processing
// slave, given on its command line). When the host reads the output of
// child programs (the data store "Activate_Pipe_Reading_Thread"), the
// slave's standard output and standard error are pipes to the host's
// readers.
#pragma once

extern "C" {

// [0] the child's read end, [1] the parent's write end of the pipe to the
// child; [2] the parent's read end, [3] the child's write end of the pipe
// from the child. The parent closes the child's ends (and sets them to -1)
// once the child has started.
typedef int PipeFds[4];

// Master side. Every failure prints its message on standard error and ends
// the run with TvkExit(1), except at the end of the exchange.
void OpenPipe(const char *name, const int *instance, const char *executable, PipeFds *fds,
              int nReals, const double *reals, int nInts, const int *ints, int nInputs,
              int nOutputs);
void OpenPipeDP(const char *name, const int *instance, const char *slaveModel, PipeFds *fds,
                int nReals, const double *reals, int nInts, const int *ints, int nInputs,
                int nOutputs, const char *masterName);
void OpenPipeDPTHH(const char *name, const int *instance, const char *slaveModel, PipeFds *fds,
                   int nReals, const double *reals, int nInts, const int *ints, int nInputs,
                   int nOutputs, const char *masterName);
void ProcessPipeStart(const char *name, const int *instance, PipeFds *fds, int nInputs,
                      const double *inputs, const int *disc);
void ProcessPipeStart2(const char *name, const int *instance, PipeFds *fds, int nInputs,
                       const double *inputs, const int *disc);
void ProcessPipeCollect(const char *name, const int *instance, PipeFds *fds, int nOutputs,
                        double *outputs);
void ProcessPipeCollect2(const char *name, const int *instance, PipeFds *fds, int nOutputs,
                         double *outputs);
void ProcessPipe(const char *name, const int *instance, PipeFds *fds, int nInputs,
                 const double *inputs, int nOutputs, double *outputs, const int *disc);
void ProcessSlaveAtEnd(const char *name, const int *instance, PipeFds *fds, int nOutputs,
                       double *outputs);
// Ends a child that this library started and has not reaped yet: a short
// grace period for it to end by itself, then SIGKILL; then it is reaped.
// Any other process number is left alone.
void killchild(int ignored, int process);
void removeIndFile(void);

// Starting a program by path: startexecp searches the executable path.
// Both wait for the program to end and return its exit status (-1 when a
// signal ended it). argv, when given, is the program's whole argument list
// (null-terminated); otherwise the path is its only argument.
int startexec(const char *name, const int *instance, const char *executable, char **argv);
int startexecp(const char *name, const int *instance, const char *executable, char **argv);
int tvk_start_exec(const char *name, const int *instance, const char *executable, char **argv,
                   int search);

// Slave side (called by a program that runs as a slave). fds: [0] read
// end, [1] write end. Failures print their message and end with
// TvkExit(1).
void connec_(int fds[2], int *nReals, double *reals, int *nInts, int *ints, int *nInputs,
             int *nOutputs);
void connecDP_(int fds[2], int *nReals, double *reals, int *nInts, int *ints, int *nInputs,
               int *nOutputs);
void getfino(int fds[2]);
void confir_(const int *fd);
void getinp_(const int *fd, int *n, double *inputs, int *disc);
void senout_(const int *fd, int *n, const double *outputs);
int chedis_(const int *locate);
// 1 when the model runs as a slave executable connected to its master.
int IsSlaveSystem(void);
int getdouble(const int *fd, const int *n, double *values);
int sendouble(const int *fd, const int *n, const double *values);
int getinteger(const int *fd, const int *n, int *values);
int sendinteger(const int *fd, const int *n, const int *values);
}
