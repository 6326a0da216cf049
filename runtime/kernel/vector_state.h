// The processor's vector state at the model library's doors.
//
// Code that leaves the upper halves of the 256-bit vector registers in use
// (Qt's XML reader does, in the runner's simulation thread, before the model
// starts) makes every later switch between the VEX-encoded inner routines of
// libm (exp, log, pow, tanh) and their legacy-SSE wrappers, and our own SSE
// code, very slow: exp and log together cost 25 times as much. The processor
// keeps that state per thread until a vzeroupper, so each export of a model
// library clears it on entry, and the runner glue again when a callback into
// the runner returns. The values in the registers that our code uses are
// left as they are.
#pragma once

namespace tvk {

// Marks the upper halves of the vector registers as unused (vzeroupper) on a
// processor that has them; nothing on one that has not.
void ClearUpperVectorState() noexcept;

// Whether the upper halves are marked in use in this thread: 1 or 0, and -1
// where the processor cannot tell (no XGETBV with ECX = 1).
int UpperVectorStateInUse() noexcept;

}  // namespace tvk
