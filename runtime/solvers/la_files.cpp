// Linear-analysis result files, the in-memory linearisation of implicit
// models and the linearisation-based matrices of the consistent
// initialisation.
//
// Map: NextFileName and OpenResultFile (files), Linearise (implicit
// matrices and elimination), DDoLinearAnalysis / LDoLinearAnalysis (files),
// the on-demand linearisation, NewDDoLinearAnalysis and
// AssembleStabilizingMatrix (consistent start).
#include "runtime/solvers/la_files.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "runtime/kernel/kernel.h"
#include "runtime/kernel/linear_analysis.h"
#include "runtime/solvers/dae_common.h"
#include "runtime/solvers/dae_matrix.h"
#include "runtime/solvers/eliminate_algebraic.h"
#include "runtime/solvers/la_columns.h"
#include "runtime/solvers/linearise_dae.h"
#include "runtime/solvers/linearise_ode.h"

namespace {
// Numbers of the next result file of each writer; back to 0 at the end of
// every run.
struct FileNumbers {
  int implicitFileNumber = 0;
  int explicitFileNumber = 0;
};

FileNumbers fileNumbers;

// The name of the next result file; the number is used up whatever happens
// to the file.
std::string NextFileName(int *counter) {
  // The counter is 0 only before the first file of a run, so the reset is requested once per run
  // and not again for later files.
  if (*counter == 0) TvkResetIntAtEnd(counter, 0);
  const char *base = GetJacFileName();
  const char *ext = GetFileNameExtension();
  // A null base name counts as empty. With base "m.jac", counter 2 and extension "txt" the result
  // is "m.jac2.txt"; without an extension it is "m.jac2", with no trailing dot.
  std::string name = std::string(base ? base : "") + std::to_string(*counter);
  if (ext && *ext) name += std::string(".") + ext;
  *counter += 1;
  return name;
}

// Only a regular file is written: a named pipe in its place is said and
// then refused like any file that cannot be opened (it is never waited on).
FILE *OpenResultFile(const std::string &name) {
  FILE *file = name.empty() ? nullptr : tvk::OpenOutputSideFile(name.c_str());
  if (!file) tvkfprintf(stderr, "\n\nUnable to open file for linear analysis results.\n\n");
  return file;
}

// Dimensions of one request: s linear-analysis states, nu controls, nz observers. Any of them may
// be 0, and the code below then skips the matrices that would have an empty dimension.
struct Sizes {
  int s, nu, nz;
};

Sizes RequestSizes(int n) {
  int fixed = 0, nu = 0, nz = 0;
  GetNumbers(&fixed, &nu, &nz, nullptr, nullptr, nullptr, nullptr);
  return {tvk::la::CountLAStates(n), nu, nz};
}

// The matrices of an implicit linearisation (explicit form after the
// elimination).
struct DaeMatrices {
  // E and A to D, F are set by the caller before Linearise. The six blocks below start null and
  // are filled in by the elimination, so null there means not created. The struct frees nothing:
  // whoever declares it must release them, also after a failure.
  SparseMatrix *E = nullptr, *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *F = nullptr;
  SparseMatrix *B1 = nullptr, *B2 = nullptr, *B3 = nullptr, *D1 = nullptr, *D2 = nullptr,
               *D3 = nullptr;
  int index = 0;
};

// Computes E .. F into m (A, B, C, D may be the caller's) and eliminates the
// algebraic part; false on failure.
bool Linearise(GlobalSystem *system, int n, double t, double *y, double *yp, const Sizes &z,
               DaeMatrices &m) {
  const int s = z.s, nu = z.nu, nz = z.nz;
  bool ok = true;
  // Without states only D can exist, so E, A, B, C and F are all skipped. Each later step runs
  // only while ok holds, so the first storage failure ends the work.
  if (s > 0) {
    ok = DComputeE(system, n, s, t, y, yp, 0, m.E) && DComputeA(system, n, s, t, y, yp, 0, m.A);
    if (ok && nu > 0) ok = DComputeB(system, n, s, nu, t, y, yp, m.B);
  }
  if (ok && nz > 0) {
    if (s > 0) ok = DComputeC(system, n, nz, s, t, y, yp, m.C);
    if (ok && nu > 0) ok = DComputeD(system, n, nz, nu, t, y, yp, m.D);
    if (ok && s > 0) ok = DComputeF(system, n, nz, s, t, y, yp, m.F);
  }
  // The elimination works on the states; with none, D is already final and the index keeps its
  // initial 0.
  if (!ok || s <= 0) return ok;
  m.index = 0;
  // The storage kind is read from E alone and selects the routines for every matrix, so A to D and
  // F must have been created with the same kind as E.
  const bool sparse = m.E->sparse != 0;
  ok = (sparse ? AttemptSparseReduction : AttemptReduction)(
           &m.index, m.E, m.A, m.B, m.C, m.D, m.F, &m.B1, &m.B2, &m.B3, &m.D1, &m.D2, &m.D3) != 0;
  if (ok)
    (sparse ? SparseReconstructCandD : ReconstructCandD)(m.A, m.B, m.B1, m.B2, m.B3, m.C, m.D, m.D1,
                                                         m.D2, m.D3, m.F);
  return ok;
}

bool ColumnIsZero(const SparseMatrix *m, int c) {
  // A sparse column holds count[c] stored values, so only those are tested. A dense matrix is
  // stored column after column, so column c starts at c * nrows.
  if (m->sparse) return AllZeros(m->count[c], m->values[c]) != 0;
  return AllZeros(m->nrows, m->dense + static_cast<std::size_t>(c) * m->nrows) != 0;
}
}  // namespace

extern "C" {

void DDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y, double *yp) {
  const std::string name = NextFileName(&fileNumbers.implicitFileNumber);
  const Sizes z = RequestSizes(n);
  FILE *file = OpenResultFile(name);
  if (!file) return;
  // 50 states still give dense matrices, 51 give sparse ones.
  const int sparse = z.s > 50 ? 1 : 0;
  DaeMatrices m;
  m.E = GetSparseMatrixPtr(z.s, z.s, sparse);
  m.A = GetSparseMatrixPtr(z.s, z.s, sparse);
  // The column count comes first, then the rows: B is s x nu, so for s = 4 and nu = 2 this asks
  // for 2 columns of 4 rows.
  m.B = GetSparseMatrixPtr(z.nu, z.s, sparse);
  m.C = GetSparseMatrixPtr(z.s, z.nz, sparse);
  m.D = GetSparseMatrixPtr(z.nu, z.nz, sparse);
  m.F = GetSparseMatrixPtr(z.s, z.nz, sparse);
  // The flag must be cleared again on every path out. There is no return between here and the end;
  // one added later would have to reset it and free the matrices.
  setislinearization_(1);
  const bool ok = Linearise(system, n, t, y, yp, z, m);
  if (ok) {
    // Nothing is written until the elimination has succeeded, because it turns A to D into their
    // explicit form.
    std::fprintf(file, "%d %d %d %25.14le\n", z.s, z.nu, z.nz, t);
    if (z.s > 0) WriteMatrix(file, m.A);
    if (z.s > 0 && z.nu > 0) WriteMatrix(file, m.B);
    if (z.nz > 0 && z.s > 0) WriteMatrix(file, m.C);
    if (z.nz > 0 && z.nu > 0) WriteMatrix(file, m.D);
    std::fprintf(file, "Index of nilpotency is %d\n", m.index);
    for (SparseMatrix *X : {m.B1, m.D1, m.B2, m.D2, m.B3, m.D3})
      if (X) WriteMatrix(file, X);
    WriteFreeStateValues(file, n, z.s, y);
  }
  // The file name is passed only after a failure, which is what makes the callee delete the file
  // and report the time.
  DFinishLinearization(file, t, ok ? nullptr : name.c_str(), m.E, m.A, m.B, m.B1, m.B2, m.B3, m.C,
                       m.D, m.D1, m.D2, m.D3, m.F);
  setislinearization_(0);
}

void DFinishLinearization(FILE *file, double t, const char *fileName, SparseMatrix *E,
                          SparseMatrix *A, SparseMatrix *B, SparseMatrix *B1, SparseMatrix *B2,
                          SparseMatrix *B3, SparseMatrix *C, SparseMatrix *D, SparseMatrix *D1,
                          SparseMatrix *D2, SparseMatrix *D3, SparseMatrix *F) {
  for (SparseMatrix *X : {E, A, B, B1, B2, B3, C, D, D1, D2, D3, F}) FreeSparseMatrix(X);
  // The file is closed before it is removed, since some platforms refuse to delete an open file.
  // Its number stays used, so a failure leaves a gap in the numbering.
  if (file) std::fclose(file);
  if (fileName) {
    std::remove(fileName);
    tvkfprintf(stderr, "Linearization at time %e unsuccessful\n", t);
  }
}

void LDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y) {
  const std::string name = NextFileName(&fileNumbers.explicitFileNumber);
  const Sizes z = RequestSizes(n);
  FILE *file = OpenResultFile(name);
  if (!file) return;
  std::fprintf(file, "%d %d %d %25.14e\n", z.s, z.nu, z.nz, t);
  const int sparse = z.s > 50 ? 1 : 0;
  SparseMatrix *A = GetSparseMatrixPtr(z.s, z.s, sparse);
  SparseMatrix *B = GetSparseMatrixPtr(z.nu, z.s, sparse);
  SparseMatrix *C = GetSparseMatrixPtr(z.s, z.nz, sparse);
  SparseMatrix *D = GetSparseMatrixPtr(z.nu, z.nz, sparse);
  setislinearization_(1);
  // A failed computation leaves the file as written so far.
  bool ok = true;
  // Each matrix is written as soon as it is computed, as no later elimination changes it. The
  // order A, B, C, D is therefore the order of the file.
  if (z.s > 0) {
    ok = LComputeA(system, n, z.s, t, y, A) != 0;
    if (ok) WriteMatrix(file, A);
    if (ok && z.nu > 0) {
      ok = LComputeB(system, n, z.s, z.nu, t, y, B) != 0;
      if (ok) WriteMatrix(file, B);
    }
    if (ok && z.nz > 0) {
      ok = LComputeC(system, n, z.nz, z.s, t, y, C) != 0;
      if (ok) WriteMatrix(file, C);
    }
  }
  // D relates observers to controls only, so it is computed even when s is 0. The compute
  // functions take rows before columns (nz, nu), the reverse of the allocation above.
  if (ok && z.nu > 0 && z.nz > 0) {
    ok = LComputeD(system, n, z.nz, z.nu, t, y, D) != 0;
    if (ok) WriteMatrix(file, D);
  }
  if (ok) WriteFreeStateValues(file, n, z.s, y);
  LFinishLinearization(file, A, B, C, D);
  setislinearization_(0);
}

void LFinishLinearization(FILE *file, SparseMatrix *A, SparseMatrix *B, SparseMatrix *C,
                          SparseMatrix *D) {
  for (SparseMatrix *X : {A, B, C, D}) FreeSparseMatrix(X);
  if (file) std::fclose(file);
}

int DDoLinearAnalysisOnDemand(GlobalSystem *system, int n, double t, double *y, double *yp,
                              SparseMatrix *A, SparseMatrix *B, SparseMatrix *C, SparseMatrix *D) {
  const Sizes z = RequestSizes(n);
  const int sparse = z.s > 50 ? 1 : 0;
  DaeMatrices m;
  // E and F are needed only as input to the elimination, so they are local. A to D are the
  // caller's and are overwritten in place.
  m.E = GetSparseMatrixPtr(z.s, z.s, sparse);
  m.F = GetSparseMatrixPtr(z.s, z.nz, sparse);
  m.A = A;
  m.B = B;
  m.C = C;
  m.D = D;
  setislinearization_(1);
  const bool ok = Linearise(system, n, t, y, yp, z, m);
  if (ok) tvkfprintf(stdout, "Index of nilpotency is %d\n", z.s > 0 ? m.index : 0);
  setislinearization_(0);
  // A to D are left out because the caller owns them. The list is freed after a failure too, when
  // some blocks may already exist.
  for (SparseMatrix *X : {m.E, m.F, m.B1, m.B2, m.B3, m.D1, m.D2, m.D3}) FreeSparseMatrix(X);
  return ok ? 1 : 0;
}

int NewDDoLinearAnalysis(GlobalSystem *system, int n, double t, double *y, double *yp, int *modes,
                         double h, SparseMatrix *J, double *factor, SparseMatrix *E,
                         SparseMatrix *A) {
  // With no unknowns, J, E, A and modes stay untouched.
  if (n < 1) return 0;
  // The matrices are the caller's, who frees them once: a failed
  // computation leaves them empty.
  if (!DComputeE(system, n, n, t, y, yp, 1, E)) {
    ResetSparseMatrix(E);
    return -1;
  }
  if (!DComputeA(system, n, n, t, y, yp, 1, A)) {
    ResetSparseMatrix(E);
    ResetSparseMatrix(A);
    return -1;
  }
  // DComputeE delivers -dG/dy' but DComputeA delivers +dG/dy. Negating A gives both the same sign,
  // so their columns can be mixed in one matrix: for G = 2y' + 3y, E is -2 and A goes from 3 to
  // -3.
  if (A->sparse) {
    for (int c = 0; c < A->ncols; ++c)
      for (int p = 0; p < A->count[c]; ++p) A->values[c][p] = -A->values[c][p];
  } else {
    // The cast comes before the multiplication so that the product is formed in size_t; 50000 x
    // 50000 would overflow an int.
    const std::size_t len = static_cast<std::size_t>(A->ncols) * A->nrows;
    for (std::size_t i = 0; i < len; ++i) A->dense[i] = -A->dense[i];
  }
  AssembleStabilizingMatrix(n, modes, h, factor, J, E, A);
  return 0;
}

int AssembleStabilizingMatrix(int n, int *modes, double h, double *factor, SparseMatrix *J,
                              SparseMatrix *E, SparseMatrix *A) {
  ResetSparseMatrix(J);
  for (int i = 0; i < n; ++i) {
    // Mode 3 is a mark set by this function, not a lasting choice. It goes back to 0 so that the
    // column is judged again by the current A.
    if (modes[i] == 3) modes[i] = 0;
    // Modes of 2 and above take column i of E, lower ones that of A. A mode 0 column that is all
    // zero in A would leave J with an empty column; with LOCKNONPROP set it switches to E and is
    // marked 3. Mode 1 keeps A's column even when it is zero.
    const SparseMatrix *src = modes[i] >= 2 ? E : A;
    if (modes[i] == 0 && tvk::dae::LOCKNONPROP && ColumnIsZero(A, i)) {
      modes[i] = 3;
      src = E;
    }
    if (J->sparse) {
      // J was reset above, so adding with factor 1.0 amounts to copying the column.
      AddSparseColumns(src->values[i], src->rows[i], src->count[i], J, i, 1.0, 0);
    } else {
      // Only J's storage kind is tested, so E and A must share it, and they need at least J's
      // number of rows.
      const double *c = src->dense + static_cast<std::size_t>(i) * src->nrows;
      std::copy(c, c + J->nrows, J->dense + static_cast<std::size_t>(i) * J->nrows);
    }
  }
  // CompleteJacobian receives the modes as updated here, including the new 3 marks, which the
  // caller also sees in its own array.
  return CompleteJacobian(n, modes, h, J, factor);
}
}
